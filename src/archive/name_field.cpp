// The zip name entry field (see name_field.h). Overwrite editing only: a typed character
// replaces the one under the cursor; Del closes the gap by moving the later characters
// left; Backspace erases only at the end of the typed text.
#include "archive/name_field.h"

#include <cstring>

#include "screen/input.h"

namespace
{

struct CursorShape {
    int start, end;
};

struct Shapes {
    CursorShape editing, refusal, normal;
};

// Start and end scan lines of the cursor, for a 14-line character cell here and an 8-line one
// below. Editing shows the lower half of the cell, refusal the upper half, normal an underline at
// the bottom.
constexpr Shapes MONO_SHAPES = {{7, 13}, {0, 7}, {12, 13}};
constexpr Shapes COLOUR_SHAPES = {{4, 7}, {0, 4}, {6, 7}};
constexpr int MAX_TEMPLATE = 79;

bool editable(char t)
{
    return t == 't' || t == 'T';
}

void set_shape(CursorShape s)
{
    set_cursor_shape(1, s.start, s.end);
}

void refuse(CursorShape shape)
{
    set_shape(shape);
    teletype_char(7);
    // Keys typed ahead are dropped, so a held key does not queue up a row of beeps.
    flush_keys();
}

} // namespace

bool name_char_accepted(uint8_t ch)
{
    return ch == 0x21 || (ch >= 0x23 && ch <= 0x29) || ch == 0x2D || (ch >= 0x30 && ch <= 0x39) ||
           (ch >= 0x40 && ch <= 0x5A) || (ch >= 0x5E && ch <= 0x7B) || ch == 0x7D || ch == 0x7E;
}

int name_field(WindowHandle window, int row, int col, const char *prompt, const char *templ,
               char fill, uint16_t field_attr, char *buffer)
{
    detect_display();
    const Shapes &shapes = display_is_mono() ? MONO_SHAPES : COLOUR_SHAPES;

    if (!window || !wn_activate(window))
        return 0;

    // The field's windows are opened with cursor-follow off and nobody turns it on, so
    // "off" is the setting to put back.
    int saved_row = 0, saved_col = 0;
    get_cursor_pos(0, &saved_row, &saved_col);
    wn_sync(window, 1);

    wn_puts(window, row, col, prompt);
    col += (int)strlen(prompt);

    int len = (int)strnlen(templ, MAX_TEMPLATE);
    char edit[MAX_TEMPLATE + 1];
    // Fixed characters are copied once and then stay: typing, Del and Backspace write only to
    // editable positions.
    for (int i = 0; i < len; i++)
        edit[i] = editable(templ[i]) ? fill : templ[i];
    edit[len] = '\0';
    wn_putsa(window, row, col, edit, field_attr);

    // Editable positions around a given index.
    auto prev_editable = [&](int i) {
        for (int j = i - 1; j >= 0; j--)
            if (editable(templ[j]))
                return j;
        return -1;
    };
    auto next_editable = [&](int i) {
        for (int j = i + 1; j < len; j++)
            if (editable(templ[j]))
                return j;
        return -1;
    };
    auto put = [&](int i) { wn_putca(window, row, col + i, edit[i], field_attr); };

    set_shape(shapes.editing);
    int index = 0;
    uint8_t ending = 0;
    while (!ending) {
        // Steps over fixed characters before each key: with "tt.tt", typing at 1 leaves index 2,
        // which becomes 3. An index equal to len means the field is full.
        while (index < len && !editable(templ[index]))
            index++;
        // Past the end the cursor rests on the last cell, not outside the field.
        wn_locate(window, row, col + (index < len || len == 0 ? index : len - 1));

        uint16_t key = read_key();
        uint8_t low = key & 0xFF;
        bool past_end = index >= len;

        if (key == KEY_RIGHT && !past_end) {
            if (edit[index] != ' ')
                index++;
        } else if (key == KEY_HOME) {
            index = 0;
            set_shape(shapes.editing);
        } else if (key == KEY_END) {
            while (index < len && edit[index] != ' ')
                index++;
        } else if (key == KEY_DEL) {
            // Past the end, Del works on the last editable position; -1 means the template has
            // none.
            if (past_end)
                index = prev_editable(len);
            if (index >= 0) {
                int p = index;
                // Each later character moves to the previous editable position, across fixed ones.
                // With "tt.tt" holding AB.CD, Del at 1 puts C at 1 and D at 3, then fills 4: AC.D.
                for (int q = next_editable(p); q >= 0; p = q, q = next_editable(q)) {
                    edit[p] = edit[q];
                    put(p);
                }
                edit[p] = fill;
                put(p);
            } else {
                index = 0;
            }
            set_shape(shapes.editing);
        } else if (low == 0x0D || low == 0x1B) {
            ending = low;
        } else if (low == 0x08 || key == KEY_LEFT) {
            int p = index > 0 ? prev_editable(index) : -1;
            if (p >= 0) {
                // With ABC typed and a blank after it, Backspace at 3 erases C; from 2 it only
                // moves to B, because C still follows.
                bool erase = low == 0x08 && (past_end || p + 1 >= len || edit[p + 1] == ' ');
                index = p;
                if (erase) {
                    edit[p] = fill;
                    put(p);
                }
            }
            set_shape(shapes.editing);
        } else if (low != 0 && past_end) {
            // The refusal shape stays until a later key sets the editing shape again.
            refuse(shapes.refusal);
        } else if (low == 0) {
            set_shape(shapes.editing);
        } else if (name_char_accepted(low)) {
            set_shape(shapes.editing);
            edit[index] = (char)low;
            put(index);
            index++;
        } else {
            // An unacceptable character only beeps; index stays, so the next key goes to the same
            // position.
            refuse(shapes.editing);
        }
    }

    for (int i = 0; i < len; i++)
        if (edit[i] == fill)
            edit[i] = ' ';
    // The extra byte is the closing NUL.
    memcpy(buffer, edit, (size_t)len + 1);

    wn_sync(window, 0);
    set_cursor_pos(0, saved_row, saved_col);
    set_shape(shapes.normal);
    return ending;
}
