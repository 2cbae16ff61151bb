// The main command loop, and the start-up that paints the worksheet and sets the chain.
#include "app/main_loop.h"

#include "app/editors.h"
#include "app/help.h"
#include "app/model.h"
#include "app/save.h"
#include "app/worksheet.h"
#include "kit/console.h"
#include "kit/line_editor.h"
#include "kit/pager.h"
#include "platform/pc.h"
#include "version.h"

#include <cctype>
#include <cstring>

static const char main_menu[] =
    "SELECT: <I>nput Level, DEVICE <#>, <C>hain, <S>aveScrn, <?> Info or <Q>uit < >\b\b";
static const char quit_prompt[] = "DO YOU REALLY WANT TO QUIT <Y>es or <N>o? < >\b\b";
static const char notice[] = VERSION_NOTICE;
static_assert(sizeof notice - 1 < 80);

// The notice stays long enough to be read; keys typed meanwhile are dropped
// by the next pass's flush.
static constexpr int notice_ms = 1500;

// Returns true when the user confirms.
static bool quit_confirmed(char &main_key) {
    clr_cmd_line();
    ring_bell();
    rev_printf(quit_prompt);
    main_key = static_cast<char>(key_read_echo());
    return std::toupper(static_cast<unsigned char>(main_key)) == 'Y';
}

static void chain_id() {
    char inputs[130];
    clr_cmd_line();
    rev_printf("DELVARON:");
    tty_write(" ");
    get_kybrd(inputs, id_width);
    // Nothing typed, or a leading blank, is the empty ID.
    if (inputs[0] == ' ') {
        set_chain_id("");
        return;
    }
    for (int i = 0; i < id_width; ++i)
        if (inputs[i] == ' ') inputs[i] = '_';
    set_chain_id(inputs);
}

static void version_notice() {
    clr_cmd_line();
    ring_bell();
    rev_printf(notice);
    pause_ms(notice_ms);
}

namespace {

// Writes a chain read from a file into the worksheet by the editors' own
// paths, so that it shows as if typed; what it holds beyond the cells is
// kept beside them.
void load_apply(const chain &f) {
    set_chain_id(f.id);
    if (f.has_signal) set_input(false, f.signal);
    if (f.has_noise) set_input(true, f.noise);
    for (int n = 1; n <= sheet_devices; ++n) {
        const device &d = f.devices[n - 1];
        set_device(n, d.label, d.gain, d.clip, d.snr);
        device &h = the_sheet.held.devices[n - 1];
        const device shown = h;
        h = d;
        std::memcpy(h.label, shown.label, sizeof h.label);
    }
    the_sheet.held.tol_signal = f.tol_signal;
    the_sheet.held.tol_noise = f.tol_noise;
}

} // namespace

void start_up(const chain *f) {
    chain_reset();
    start_paint();
    for (int n = 1; n <= sheet_devices; ++n)
        device_deflt(n);
    if (f) {
        // A shorter chain fills the worksheet's five with straight wires.
        load_apply(sheet_chain(*f));
        the_sheet.listed = f->devices.count();
        calc();
    }
}

void main_loop(const chain *f) {
    start_up(f);
    for (;;) {
        clr_kybrd();
        clr_cmd_line();
        rev_printf(main_menu);
        char main_key = static_cast<char>(key_read_echo());
        switch (main_key) {
        case key_enter:
        case key_esc:
        case 'Q':
        case 'q':
            if (quit_confirmed(main_key)) {
                text_attr = attr_normal;
                clr_scrn();
                return;
            }
            break;
        case '/':
        case '?':
            push_scrn();
            page_through(&chain_info[0][0][0], info_pages - 1, page);
            pop_scrn();
            break;
        case 'C':
        case 'c':
            chain_id();
            if (sheet_changed) sheet_changed();
            break;
        case 'I':
        case 'i':
            input_level();
            calc();
            break;
        case 'S':
        case 's':
            save_sheet();
            break;
        case 'V':
        case 'v':
            version_notice();
            break;
        default:
            if (int n = device_key(main_key)) {
                device_editor(static_cast<short>(n));
                calc();
            } else {
                ring_bell();
            }
            break;
        }
    }
}
