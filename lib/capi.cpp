// The library's C entry points: the model, the command line's tasks and the
// pictures behind opaque chains, each failure kept as the program's line.
#include "delvaron/delvaron.h"

#include "base/plugin.h"
#include "chain/compute.h"
#include "chain/fields.h"
#include "chain/sheet.h"
#include "chain/value_table.h"
#include "chain/vary.h"
#include "cli/cli.h"
#include "cli/figure.h"
#include "cli/output.h"
#include "cli/request.h"
#include "cli/values.h"
#include "files/source.h"
#include "formats/json.h"
#include "version.h"
#include "views/picture.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

// The opaque handle that callers hold. delvaron_wires() fills it by position, so the order of the
// fields matters.
struct delvaron_chain {
    chain c;
    std::string src; // how messages name it, as the program names FILE
};

namespace {

// One message per thread, so calls on different threads do not overwrite each other's. A
// successful call leaves it as it was, so it means something only after a failure.
thread_local std::string last_message;

int fail(int status, const std::string &why) {
    last_message = why;
    return status;
}
int refused(const std::string &why) {
    return fail(DELVARON_REFUSED, why);
}

int no_memory() {
    return fail(DELVARON_NO_MEMORY, "not enough memory");
}

// A copy the caller frees with free(), as delvaron_text_free does.
int give_text(const std::string &s, char **text, size_t *size) {
    // One byte more than the text, for a closing NUL that size does not count: 100 bytes take 101
    // and give a size of 100. Picture bytes can hold NULs themselves, so for them the caller has
    // to go by size.
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    if (!p) return no_memory();
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    *text = p;
    if (size) *size = s.size();
    return DELVARON_OK;
}

// The figures of the values' table, in its order.
const value_info *figure_row(int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= figures.size()) return nullptr;
    return value_of(figures[static_cast<std::size_t>(i)]);
}

// The pictures' plug-in from where this library is: beside it in the build
// tree, in its delvaron/ directory where it is installed.
void find_plugins() {
    static std::once_flag once;
    // Runs once per process, even with several threads calling in. If dladdr() finds no path,
    // plugins_from() is not called and no later call tries again.
    std::call_once(once, [] {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void *>(&delvaron_version), &info) || !info.dli_fname) return;
        std::string dir = info.dli_fname;
        const std::size_t slash = dir.rfind('/');
        // The slash is kept, so names can be appended directly: /usr/lib/libx.so gives /usr/lib/,
        // and with no picture file there, /usr/lib/delvaron/.
        dir = slash == std::string::npos ? "./" : dir.substr(0, slash + 1);
        struct stat st {};
        if (stat((dir + DELVARON_PICTURES_FILE).c_str(), &st) != 0) dir += "delvaron/";
        plugins_from(dir);
    });
}

// A stream in memory, and the bytes it holds once closed.
struct memory_file {
    char *data = nullptr;
    size_t size = 0;
    std::FILE *f = nullptr;
    // The stream keeps the addresses of data and size and writes to them on a flush or close,
    // which is why the object cannot be copied.
    memory_file() : f(open_memstream(&data, &size)) {}
    ~memory_file() {
        if (f) std::fclose(f);
        std::free(data);
    }
    memory_file(const memory_file &) = delete;
    memory_file &operator=(const memory_file &) = delete;
    // data and size are final only after fclose(). Clearing f keeps the destructor from closing
    // the stream again, while the buffer stays for it to free. Call this once, on a stream that
    // opened.
    std::string close() {
        std::fclose(f);
        f = nullptr;
        return std::string(data ? data : "", size);
    }
};

// What the program said on standard error: its first line, without the
// program's name.
std::string said(const std::string &err) {
    // With no newline, find() gives npos and the whole text is kept; "delvaron: bad file" with
    // more lines after it comes out as "bad file".
    std::string line = err.substr(0, err.find('\n'));
    const std::string lead = "delvaron: ";
    if (line.starts_with(lead)) line.erase(0, lead.size());
    return line;
}

// getopt_long, under read_request, keeps its place in globals.
std::mutex options_lock;

// A command's options read as the program reads its command line, with
// "-" for FILE, which the chain stands for, then then() on a copy of the
// chain, with this thread's output collected into text: the exit status;
// -2 for a null option.
using then_fn = int (*)(const request &, chain &, const std::string &, void *);
int command(const delvaron_chain *c, const char *const *options, int count, then_fn then,
            void *with, std::string &text) {
    std::vector<std::string> words{"delvaron"};
    for (int i = 0; i < count; ++i) {
        if (!options[i]) return -2;
        words.emplace_back(options[i]);
    }
    words.emplace_back("-");
    // The pointers are taken only once words is complete, because a growing vector moves its
    // strings and would leave them dangling. The null at the end is not counted in argc: two
    // options make 4 words, 5 entries and an argc of 4.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    memory_file o, e;
    if (!o.f || !e.f) throw std::bad_alloc();
    output_to(o.f, e.f);
    // Puts the thread's output back if anything below throws; otherwise it would go on pointing at
    // streams that are already closed. Declared after o and e, it is destroyed before them.
    struct put_back {
        ~put_back() { output_to(nullptr, nullptr); }
    } restore;
    request r;
    int status;
    {
        std::lock_guard<std::mutex> hold(options_lock);
        status = read_request(static_cast<int>(argv.size() - 1), argv.data(), r);
    }
    // read_request() gives run_worksheet when there is still something to do, as main() relies on
    // too; other statuses skip then() and are returned as they are.
    if (status == run_worksheet) {
        chain work = c->c;
        status = then(r, work, c->src, with);
    }
    output_to(nullptr, nullptr);
    text = o.close();
    const std::string err = e.close();
    if (status != 0 && status != run_worksheet) last_message = said(err);
    return status;
}

// Maps the program's exit status to the library's: 0 is OK, 1 is UNMET and anything else REFUSED,
// with the two special values caught first. Only those two set the message here; for other
// failures command() has already kept it.
int status_of(int exit_status) {
    if (exit_status == run_worksheet)
        return refused("no command given: the worksheet needs a terminal");
    if (exit_status == -2) return no_memory();
    return exit_status == 0 ? DELVARON_OK : exit_status == 1 ? DELVARON_UNMET : DELVARON_REFUSED;
}

int run_task(const request &r, chain &c, const std::string &src, void *) {
    bool has_chain = false;
    return run_on(r, c, src, has_chain);
}

struct trials_asked {
    long first, count;
    double *values;
};

// The trials one at a time, each drawn from its number as monte_carlo
// draws it.
int trials_task(const request &r, chain &c, const std::string &src, void *with) {
    const auto &a = *static_cast<const trials_asked *>(with);
    if (r.what != task::monte_carlo) return refuse("the trials are those of --monte-carlo N");
    if (int st = prepare(r, c, src)) return st;
    if (!c.has_signal || !c.has_noise)
        return refuse(src + ": " +
                      (!c.has_signal ? "no input signal entered" : "no input noise entered") +
                      "; what varies is worked out from both input levels");
    // Trials count from 0, so of 1000 a count of 10 allows first up to 990, and a count of 0
    // allows it up to 1000.
    if (a.first < 0 || a.count < 0 || a.first > r.trials - a.count)
        return refuse("trials " + std::to_string(a.first) + " to " +
                      std::to_string(a.first + a.count - 1) + " asked of " +
                      std::to_string(r.trials));
    const vary_model m(c);
    trial_plan p;
    p.trials = r.trials;
    p.seed = r.seed;
    p.shape = r.normal ? spread_shape::normal : spread_shape::uniform;
    std::vector<double> delta(m.spreads().size());
    // One trial fills device_count() * vf_count numbers, so with 3 devices trial t of this call
    // starts at t * 3 * vf_count. The caller's array has to hold count such blocks.
    const std::size_t per = static_cast<std::size_t>(m.device_count()) * vf_count;
    for (long t = 0; t < a.count; ++t) {
        // The trial's own number, not its place in this call, picks the draw, so trials 0 to 999
        // can be fetched in several calls with the same options and come out the same.
        trial_deltas(m, p, a.first + t, delta.data());
        m.figures(delta.data(), a.values + static_cast<std::size_t>(t) * per);
    }
    return 0;
}

} // namespace

extern "C" {

const char *delvaron_version(void) {
    return DELVARON_VERSION;
}

const char *delvaron_message(void) {
    // The pointer is into this thread's string and holds until its next failing call, so copy any
    // text needed for longer.
    return last_message.c_str();
}

// out is set only on success, and the handle is then the caller's to give to delvaron_free(). A
// null argument where none is allowed gives the same status as running out of memory, here and in
// the calls below that return a status.
int delvaron_load(const char *path, delvaron_chain **out) {
    if (!path || !out) return no_memory();
    try {
        auto *h = new delvaron_chain;
        std::string why;
        if (!read_chain(path, h->c, why)) {
            delete h;
            return refused(source_name(path) + ": " + why);
        }
        h->src = source_name(path);
        *out = h;
        return DELVARON_OK;
    } catch (const std::bad_alloc &) {
        return no_memory();
    }
}

int delvaron_read(const char *text, size_t size, const char *name, delvaron_chain **out) {
    // Null text is accepted when size is 0 and reads as an empty string.
    if ((!text && size) || !out) return no_memory();
    try {
        auto *h = new delvaron_chain;
        h->src = name ? name : "the chain";
        std::string why;
        if (!chain_from_text(std::string(text ? text : "", size), h->c, why)) {
            // Copied out because h->src goes with the handle.
            const std::string src = h->src;
            delete h;
            return refused(src + ": " + why);
        }
        *out = h;
        return DELVARON_OK;
    } catch (const std::bad_alloc &) {
        return no_memory();
    }
}

int delvaron_wires(int devices, delvaron_chain **out) {
    if (!out) return no_memory();
    if (devices < 1 || devices > max_devices)
        return refused(std::to_string(devices) + " devices: a chain has 1 to " +
                       std::to_string(max_devices));
    try {
        *out = new delvaron_chain{wire_chain(devices), "the chain"};
        return DELVARON_OK;
    } catch (const std::bad_alloc &) {
        return no_memory();
    }
}

int delvaron_copy(const delvaron_chain *c, delvaron_chain **out) {
    if (!c || !out) return no_memory();
    try {
        *out = new delvaron_chain(*c);
        return DELVARON_OK;
    } catch (const std::bad_alloc &) {
        return no_memory();
    }
}

void delvaron_free(delvaron_chain *c) {
    delete c;
}

int delvaron_devices(const delvaron_chain *c) {
    return c ? c->c.devices.count() : 0;
}

int delvaron_set(delvaron_chain *c, const char *name, const char *value) {
    if (!c || !name || !value) return no_memory();
    try {
        std::string why;
        set_item it;
        if (!parse_set(std::string(name) + "=" + value, it, why)) return refused("--set " + why);
        // The change is made on a copy that replaces the chain only when apply_set() accepts it,
        // so a refused value leaves the chain untouched.
        chain t = c->c;
        if (!apply_set(t, it, why)) return refused(why);
        c->c = std::move(t);
        return DELVARON_OK;
    } catch (const std::bad_alloc &) {
        return no_memory();
    }
}

int delvaron_value_count(void) {
    return static_cast<int>(set_names.size());
}

// The pointers stay good for the life of the program, since the strings behind them are built
// once, on the first call with a valid index, and not changed after. A view need not end in a NUL,
// which is why they are copied.
const char *delvaron_value_name(int i) {
    if (i < 0 || i >= delvaron_value_count()) return nullptr;
    // The names are views into one constant text, each its own length.
    static const std::vector<std::string> names(set_names.begin(), set_names.end());
    return names[static_cast<std::size_t>(i)].c_str();
}

int delvaron_get(const delvaron_chain *c, const char *name, char **text) {
    if (!c || !name || !text) return no_memory();
    try {
        field f;
        std::string why;
        if (!field_by_name(name, f)) return refused(in_quotes(name) + ": not a name");
        if (!has_device(c->c, f.dev, why)) return refused(why);
        *text = nullptr;
        if (is_text(f)) return give_text(field_text(c->c, f), text, nullptr);
        // A number that was not entered is a success with null text, which tells it from a 0; a
        // text field comes back as a string, even when empty.
        if (!field_has(c->c, f)) return DELVARON_OK;
        return give_text(shortest(field_number(c->c, f)), text, nullptr);
    } catch (const std::bad_alloc &) {
        return no_memory();
    }
}

int delvaron_to_json(const delvaron_chain *c, char **text, size_t *size) {
    if (!c || !text) return no_memory();
    try {
        return give_text(chain_to_json(c->c).dump() + "\n", text, size);
    } catch (const std::bad_alloc &) {
        return no_memory();
    }
}

int delvaron_to_capture(const delvaron_chain *c, char **text, size_t *size) {
    if (!c || !text) return no_memory();
    if (c->c.devices.count() > sheet_devices)
        return refused(c->src + ": " + std::to_string(c->c.devices.count()) +
                       " devices; the worksheet holds " + std::to_string(sheet_devices));
    try {
        results r = compute(c->c);
        return give_text(capture_of(c->c, &r), text, size);
    } catch (const std::bad_alloc &) {
        return no_memory();
    }
}

void delvaron_text_free(char *text) {
    std::free(text);
}

int delvaron_figure_count(void) {
    return static_cast<int>(figures.size());
}

const char *delvaron_figure_name(int i) {
    const value_info *v = figure_row(i);
    return v ? v->name : nullptr;
}

const char *delvaron_figure_key(int i) {
    const value_info *v = figure_row(i);
    return v ? v->json : nullptr;
}

const char *delvaron_figure_unit(int i) {
    const value_info *v = figure_row(i);
    return v ? v->unit : nullptr;
}

int delvaron_figure(const delvaron_chain *c, const char *name, double *values, int count) {
    if (!c || !name || (!values && count > 0)) return no_memory();
    const value_info *v = nullptr;
    for (int i = 0; figure_row(i); ++i)
        if (std::strcmp(figure_row(i)->name, name) == 0) v = figure_row(i);
    if (!v) return refused(in_quotes(name) + ": not a figure");
    if (count < 0 || count > c->c.devices.count())
        return refused(std::to_string(count) + " devices asked of a chain of " +
                       std::to_string(c->c.devices.count()));
    try {
        const results m = compute(c->c);
        // Devices are numbered from 1 in node[] and from 0 in values, so device 1 lands in
        // values[0]. A figure not known for a device comes out as NaN.
        for (int n = 1; n <= count; ++n)
            values[n - 1] = figure_known(m.node[n], v->kind)
                                ? figure_at(m.node[n], v->kind, 0.0)
                                : std::numeric_limits<double>::quiet_NaN();
        return DELVARON_OK;
    } catch (const std::bad_alloc &) {
        return no_memory();
    }
}

int delvaron_run(const delvaron_chain *c, const char *const *options, int count, char **out,
                 size_t *size) {
    if (!c || (!options && count > 0) || count < 0 || !out) return no_memory();
    *out = nullptr;
    if (size) *size = 0;
    try {
        find_plugins();
        std::string text;
        const int status = status_of(command(c, options, count, run_task, nullptr, text));
        if (status == DELVARON_NO_MEMORY) return status;
        // A task may print and still end unmet, so its text is handed over whatever the remaining
        // status; with none, out stays null. If the copy fails, that status takes the place of the
        // task's.
        if (!text.empty())
            if (int st = give_text(text, out, size)) return st;
        return status;
    } catch (const std::bad_alloc &) {
        return no_memory();
    }
}

int delvaron_trial_figure_count(void) {
    return vf_count;
}

const char *delvaron_trial_figure_name(int i) {
    if (i < 0 || i >= vf_count) return nullptr;
    return value_of(vary_figure_kind(static_cast<vary_figure>(i)))->name;
}

int delvaron_trials(const delvaron_chain *c, const char *const *options, int count, long first,
                    long trials, double *values) {
    if (!c || (!options && count > 0) || count < 0 || (!values && trials > 0)) return no_memory();
    try {
        // The options must ask for --monte-carlo, or trials_task() refuses. Text the command
        // prints is dropped; the results go into values.
        trials_asked a{first, trials, values};
        std::string text;
        return status_of(command(c, options, count, trials_task, &a, text));
    } catch (const std::bad_alloc &) {
        return no_memory();
    }
}

int delvaron_picture(const delvaron_chain *c, const char *format, char **bytes, size_t *size) {
    if (!c || !format || !bytes) return no_memory();
    try {
        find_plugins();
        picture_format f = picture_format::svg;
        const std::string asked = format;
        const bool inline_svg = asked == "svg-inline";
        // picture_format_of() goes by a file name's ending, so png is tried as x.png. svg-inline
        // skips this test and goes to diagram_svg() below, which does not need f.
        if (!inline_svg && !picture_format_of(("x." + asked).c_str(), f))
            return refused(in_quotes(asked) +
                           ": not a picture's format (svg, svg-inline, png, pdf)");
        std::string why;
        if (!pictures_available(why))
            return refused(why.empty() ? "built without cairo, so no pictures" : why);
        const results m = compute(c->c);
        const std::string b = inline_svg ? diagram_svg(m) : diagram_bytes(m, f);
        if (b.empty()) return refused("cairo could not draw the picture");
        return give_text(b, bytes, size);
    } catch (const std::bad_alloc &) {
        return no_memory();
    }
}

} // extern "C"
