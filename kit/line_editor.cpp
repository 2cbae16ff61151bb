// The line editor: a field of fixed width typed at the cursor.
#include "kit/line_editor.h"

#include "kit/console.h"
#include "platform/pc.h"

static const char rub_out[] = "\b \b";

// Collects up to width characters typed at the cursor and hands back exactly
// width characters, the text filled out with blanks. Esc throws the text
// away. A paste's characters come in as if typed.
void get_kybrd(char *buf, int width) {
    int count = 0;
    for (;;) {
        // text_read sleeps until a key comes; spinning on key_test would burn
        // a whole core while the user thinks.
        int k = text_read();
        if (k == key_enter) break;
        if (k == key_esc) {
            count = 0;
            break;
        }
        if (count == width) {
            if (k == key_bs) {
                --count;
                tty_write(rub_out);
            } else {
                // Full: even the zero of an extended key is refused, and its
                // scan code then comes round as a key of its own.
                ring_bell();
            }
            continue;
        }
        if (k == key_bs) {
            if (count > 0) {
                --count;
                tty_write(rub_out);
            }
        } else if (k == 0) {
            text_read();
        } else if (k > 31 && k < 128) {
            tty_putc(static_cast<unsigned char>(k));
            buf[count++] = static_cast<char>(k);
        }
    }
    for (int i = count; i < width; ++i)
        buf[i] = ' ';
    buf[width] = '\0';
}
