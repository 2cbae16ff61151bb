// The command line's tasks, an entry each: the option that asks for it,
// the others it goes with and what they need there, the options it takes,
// the formats it writes, and what carries it out.
#pragma once

#include "chain/chain.h"
#include "cli/args.h"
#include "cli/request.h"

#include <span>
#include <string>
#include <string_view>

// Another task's option that a task takes beside its own (--diagram draws
// a sweep), with what it needs there or cannot take there, and why.
struct task_with {
    std::string_view option;
    std::string_view needs = {};   // an option it cannot go without here
    std::string_view refuses = {}; // an option it cannot go with here
    std::string_view because = {}; // the end of the message that says so
};

struct task_entry {
    task what;
    std::string_view option;                      // the option that asks for it; empty for none
    std::span<const task_with> with = {};         // the other tasks' options it takes
    std::span<const std::string_view> takes = {}; // the options of no task it takes
    std::span<const out_format> formats = {};     // --format's values, its default first
    std::string_view formats_note = {};           // said of a format it does not write
    std::string_view needs = {};                  // an option of no task it cannot go without
    bool needs_file = true;
    // Carries the task out on c, named src in messages: the exit status, or
    // run_worksheet to open c in the worksheet.
    int (*run)(const request &r, const chain &c, const std::string &src) = nullptr;
    // What the task refuses among the values read; empty when it takes them.
    std::string (*vet)(const request &r) = nullptr;
};

// Every task, in the order of their options in the help; the worksheet,
// which no option asks for, last.
std::span<const task_entry> task_entries();
const task_entry &entry_of(task t);
// The names of --format's values, in the order of out_format.
inline constexpr std::string_view format_names[] = {"text", "json", "csv", "md", "html"};
std::string_view format_name(out_format f);
// "a, b or c".
std::string either(std::span<const std::string> names);
// The formats e writes, as "csv, json or md".
std::string formats_text(const task_entry &e);
// Whether e takes option `name` of no task (a task's own options included).
bool entry_takes(const task_entry &e, std::string_view name);
// Whether e takes another task's option `name` beside its own.
const task_with *entry_with(const task_entry &e, std::string_view name);

// The task that the options given in a (scanned against rows) ask for, in
// chosen; else why they will not do, in one line: two that exclude each
// other, one without what it needs, FILE missing.
std::string choose_task(std::span<const arg_row> rows, const args &a, const task_entry *&chosen);
