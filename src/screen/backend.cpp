// The glue between the screen and input layers and the backend that shows the
// screen and supplies input (terminal or test script). Without an installed
// backend, drawing goes nowhere and waiting for input is a programming error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "screen/backend.h"
#include "screen/input_state_private.h"
#include "screen/screen.h"

namespace
{

void null_present() {}

bool null_wait_input(int timeout_ms)
{
    if (timeout_ms == 0)
        return false;
    std::fputs("kelva: waiting for input with no screen backend installed\n", stderr);
    std::abort();
}

void null_beep() {}
void null_suspend() {}
void null_resume() {}

const Backend NULL_BACKEND = {null_present, null_wait_input, null_beep, null_suspend,
                              null_resume,  false,           3};

const Backend *current = nullptr;
std::string plain_prompt_text; // written while suspended, until the resume

} // namespace

void backend_install(const Backend *backend)
{
    current = backend;
}

const Backend *active_backend()
{
    return current != nullptr ? current : &NULL_BACKEND;
}

void input_reset()
{
    keys_forget();
    mouse_forget();
    poll_forget();
}

void screen_present()
{
    active_backend()->present();
}

void screen_suspend()
{
    screen_present();
    active_backend()->suspend();
}

void screen_plain_prompt(const char *text)
{
    plain_prompt_text = text;
    std::fputs(text, stdout);
    std::fflush(stdout);
}

const char *plain_prompt()
{
    return plain_prompt_text.c_str();
}

void screen_resume()
{
    plain_prompt_text.clear();
    active_backend()->resume();
}
