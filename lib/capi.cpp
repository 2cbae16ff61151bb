// The library's C entry points: the model, the command line's tasks and the
// pictures behind opaque chains, each failure kept as the program's line.
#include "delvaron/delvaron.h"

#include "base/plugin.h"
#include "chain/compute.h"
#include "chain/fields.h"
#include "chain/sheet.h"
#include "chain/value_table.h"
#include "cli/cli.h"
#include "cli/figure.h"
#include "cli/output.h"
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

struct delvaron_chain {
    chain c;
    std::string src; // how messages name it, as the program names FILE
};

namespace {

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
    std::call_once(once, [] {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void *>(&delvaron_version), &info) || !info.dli_fname) return;
        std::string dir = info.dli_fname;
        const std::size_t slash = dir.rfind('/');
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
    memory_file() : f(open_memstream(&data, &size)) {}
    ~memory_file() {
        if (f) std::fclose(f);
        std::free(data);
    }
    memory_file(const memory_file &) = delete;
    memory_file &operator=(const memory_file &) = delete;
    std::string close() {
        std::fclose(f);
        f = nullptr;
        return std::string(data ? data : "", size);
    }
};

// What the program said on standard error: its first line, without the
// program's name.
std::string said(const std::string &err) {
    std::string line = err.substr(0, err.find('\n'));
    const std::string lead = "delvaron: ";
    if (line.starts_with(lead)) line.erase(0, lead.size());
    return line;
}

// getopt_long, under read_request, keeps its place in globals.
std::mutex options_lock;

} // namespace

extern "C" {

const char *delvaron_version(void) {
    return DELVARON_VERSION;
}

const char *delvaron_message(void) {
    return last_message.c_str();
}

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
    if ((!text && size) || !out) return no_memory();
    try {
        auto *h = new delvaron_chain;
        h->src = name ? name : "the chain";
        std::string why;
        if (!chain_from_text(std::string(text ? text : "", size), h->c, why)) {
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
        chain t = c->c;
        if (!apply_set(t, it, why)) return refused(why);
        c->c = std::move(t);
        return DELVARON_OK;
    } catch (const std::bad_alloc &) {
        return no_memory();
    }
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
        // The options as argv, and "-" for FILE, which c stands for.
        std::vector<std::string> words{"delvaron"};
        for (int i = 0; i < count; ++i) {
            if (!options[i]) return no_memory();
            words.emplace_back(options[i]);
        }
        words.emplace_back("-");
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        memory_file o, e;
        if (!o.f || !e.f) return no_memory();
        output_to(o.f, e.f);
        struct put_back {
            ~put_back() { output_to(nullptr, nullptr); }
        } restore;
        request r;
        int status;
        {
            std::lock_guard<std::mutex> hold(options_lock);
            status = read_request(static_cast<int>(argv.size() - 1), argv.data(), r);
        }
        if (status == run_worksheet) {
            chain work = c->c;
            bool has_chain = false;
            status = run_on(r, work, c->src, has_chain);
        }
        output_to(nullptr, nullptr);
        const std::string text = o.close(), err = e.close();
        if (status == run_worksheet)
            return refused("no command given: the worksheet needs a terminal");
        if (!text.empty())
            if (int st = give_text(text, out, size)) return st;
        if (status != 0) last_message = said(err);
        return status == 0 ? DELVARON_OK : status == 1 ? DELVARON_UNMET : DELVARON_REFUSED;
    } catch (const std::bad_alloc &) {
        output_to(nullptr, nullptr);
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
