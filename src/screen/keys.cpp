// The keyboard: the BIOS key buffer filled by the backend, key_waiting, read_key,
// flush_keys, and the BIOS codes of typed characters with real scan codes.
#include <cstddef>

#include "screen/backend.h"
#include "screen/input.h"
#include "screen/input_state_private.h"
#include "screen/screen.h"

unsigned input_serial = 0;

namespace
{

constexpr int KEY_BUFFER_SIZE = 64;
uint16_t key_buffer[KEY_BUFFER_SIZE];
int key_head = 0;
int key_count = 0;

// Scan codes of the US keyboard for the printable ASCII characters 0x20-0x7E.
const uint8_t SCAN_OF[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, // space ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35, // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, // 0-7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, // @ A-G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // H-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, // P-W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C, // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, // ` a-g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // h-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, // p-w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,       // x y z { | } ~
};

} // namespace

uint16_t key_for_char(char ch)
{
    uint8_t c = static_cast<uint8_t>(ch);
    switch (c) {
    case '\r':
    case '\n':
        return KEY_ENTER;
    case 27:
        return KEY_ESC;
    case '\t':
        return KEY_TAB;
    case 8:
    case 127:
        return KEY_BACKSPACE;
    default:
        break;
    }
    if (c >= 0x20 && c < 0x7F)
        return static_cast<uint16_t>(SCAN_OF[c - 0x20] << 8 | c);
    if (c >= 1 && c <= 26) // Ctrl and a letter: the letter's scan code
        return static_cast<uint16_t>(SCAN_OF['a' - 0x20 + c - 1] << 8 | c);
    return c; // characters beyond ASCII come without a scan code
}

void input_push_key(uint16_t key)
{
    input_serial++;
    if (key_count == KEY_BUFFER_SIZE)
        return; // a full buffer drops the key, as the BIOS does
    key_buffer[(key_head + key_count) % KEY_BUFFER_SIZE] = key;
    key_count++;
}

void keys_forget()
{
    key_head = 0;
    key_count = 0;
}

int key_waiting()
{
    if (key_count == 0)
        active_backend()->wait_input(0); // take what the backend has, without waiting
    return key_count > 0 ? 1 : 0;
}

uint16_t read_key()
{
    while (key_count == 0)
        input_idle();
    uint16_t key = key_buffer[key_head];
    key_head = (key_head + 1) % KEY_BUFFER_SIZE;
    key_count--;
    return key;
}

void flush_keys()
{
    keys_forget();
}
