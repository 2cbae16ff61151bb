// The completion scripts, one writer a shell, from the list of options.
#include "cli/completion.h"

#include "chain/fields.h"
#include "chain/sheet.h"

namespace {

// Puts sep between the items and none at either end: a and b with "|" give a|b. An empty list
// gives an empty string, which the callers that build a case pattern have to rule out first.
std::string joined(const std::vector<std::string> &v, const char *sep = " ") {
    std::string s;
    for (const std::string &x : v)
        s += (s.empty() ? "" : sep) + x;
    return s;
}

// Picks the options of one kind, in their given order, so that the bash script can serve them all
// with a single case branch.
std::vector<std::string> names_of(const std::vector<completion_option> &opts,
                                  completion_option::kind k) {
    std::vector<std::string> v;
    for (const completion_option &o : opts)
        if (o.takes == k) v.push_back(o.name);
    return v;
}

// Inside single quotes, for any of the three shells.
std::string quoted(const std::string &s) {
    std::string q = "'";
    // A single quote cannot be escaped inside single quotes, so each one closes the string, adds
    // an escaped quote and opens the string again: it's becomes 'it'\''s'.
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Builds one shell function that looks at the word before the cursor. Each kind of option that
// takes a value gets a branch that returns; a flag gets none, so the word after it is completed as
// if the flag were not there.
std::string bash_script(const std::vector<completion_option> &opts) {
    std::string all;
    for (const completion_option &o : opts)
        all += (all.empty() ? "" : " ") + o.name;
    // For --name=va bash passes three words, --name, = and va, so prev is = and the name is one
    // word further back. With the cursor right after the =, cur is the = itself and prev is
    // already the name; cur is emptied so that every value matches.
    std::string s = "# bash completion for delvaron, as `delvaron --completion bash` writes it\n"
                    "_delvaron() {\n"
                    "    local cur=${COMP_WORDS[COMP_CWORD]} i=$((COMP_CWORD - 1))\n"
                    "    local prev=${COMP_WORDS[i]}\n"
                    "    # --name=value: bash splits the word at the =\n"
                    "    if [[ $cur == = ]]; then\n"
                    "        cur=\n"
                    "    elif [[ $prev == = ]]; then\n"
                    "        prev=${COMP_WORDS[i - 1]}\n"
                    "    fi\n"
                    "    case $prev in\n";
    // Each choice needs a branch of its own, since its word list differs from the others'.
    for (const completion_option &o : opts)
        if (o.takes == completion_option::choice)
            s += "    " + o.name + ")\n        COMPREPLY=($(compgen -W " +
                 quoted(joined(o.values)) + " -- \"$cur\"))\n        return ;;\n";
    // Here -S = ends each offered name with an equals sign, and nospace keeps the cursor against
    // it, so that the value can be typed straight on.
    for (const completion_option &o : opts)
        if (o.takes == completion_option::fields)
            s +=
                "    " + o.name +
                ")\n        compopt -o nospace 2>/dev/null\n        COMPREPLY=($(compgen -S = -W " +
                quoted(joined(o.values)) + " -- \"$cur\"))\n        return ;;\n";
    // These options share one branch, their names joined as alternatives of the pattern. Without
    // any such option the pattern would be empty, a syntax error in bash, so the branch is left
    // out.
    std::vector<std::string> v = names_of(opts, completion_option::files);
    if (!v.empty())
        s += "    " + joined(v, "|") +
             ")\n        compopt -o filenames 2>/dev/null\n"
             "        COMPREPLY=($(compgen -f -- \"$cur\"))\n        return ;;\n";
    // The empty COMPREPLY and the return matter: without this branch the word would fall through
    // to the file names below and be offered as one.
    v = names_of(opts, completion_option::any_value);
    if (!v.empty()) s += "    " + joined(v, "|") + ")\n        COMPREPLY=()\n        return ;;\n";
    // Reached when no branch returned: a word that starts with a dash gets the option names, any
    // other the file names.
    s += "    esac\n"
         "    if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W " +
         quoted(all) +
         " -- \"$cur\"))\n"
         "        return\n"
         "    fi\n"
         "    compopt -o filenames 2>/dev/null\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "}\n"
         "complete -F _delvaron delvaron\n";
    return s;
}

// What _arguments shows in brackets: no brackets or colons of its own.
std::string zsh_help(const std::string &h) {
    std::string s;
    // The backslash is escaped too, or one in the help would swallow the character after it. For
    // example, a [b]: c becomes a \[b\]\: c.
    for (char c : h)
        if (c == '[' || c == ']' || c == ':' || c == '\\')
            s += '\\', s += c;
        else
            s += c;
    return s;
}

// "_delvaron_set_names" for --set.
std::string zsh_names_function(const completion_option &o) {
    std::string f = "_delvaron_";
    // The two leading dashes are dropped, so a name must have at least two characters, or substr
    // throws. Inner dashes become underscores: --two-words gives _delvaron_two_words_names.
    for (char c : o.name.substr(2))
        f += c == '-' ? '_' : c;
    return f + "_names";
}

std::string zsh_script(const std::vector<completion_option> &opts) {
    // The #compdef tag has to stay on the very first line, where zsh's compinit looks for it.
    std::string s = "#compdef delvaron\n"
                    "# zsh completion for delvaron, as `delvaron --completion zsh` writes it\n";
    // A function for each option that takes names: _arguments hands an
    // action its own options before any word the action names.
    for (const completion_option &o : opts)
        if (o.takes == completion_option::fields)
            s += zsh_names_function(o) +
                 "() {\n"
                 "    if compset -P '*='; then\n"
                 "        _message value\n"
                 "    else\n"
                 "        compadd -S = -q -- " +
                 joined(o.values) +
                 "\n"
                 "    fi\n"
                 "}\n";
    // From here to the closing '*:file:_files' the script is a single command: each line ends in a
    // backslash, and a blank line or a missing backslash between them would cut the call short.
    s += "_delvaron() {\n"
         "    _arguments -S \\\n";
    // The leading * lets an option be offered again once it is on the line. The = after a name
    // accepts the value in the same word or the next: a choice --x of a and b becomes
    // --x=[help]:value:(a b).
    for (const completion_option &o : opts) {
        // The option as _arguments takes it: its name, help, and what follows.
        std::string described = (o.repeats ? "*" : "") + o.name;
        std::string help = "[" + zsh_help(o.help) + "]";
        switch (o.takes) {
        case completion_option::flag:
            described += help;
            break;
        case completion_option::any_value:
            // The action after the last colon is a lone space: zsh shows the message and offers no
            // matches.
            described += "=" + help + ":value: ";
            break;
        case completion_option::choice:
            described += "=" + help + ":value:(" + joined(o.values) + ")";
            break;
        case completion_option::files:
            described += "=" + help + ":file:_files";
            break;
        case completion_option::fields:
            described += "=" + help + ":field:" + zsh_names_function(o);
            break;
        }
        // Quoted as a whole, since the brackets, parentheses and * would otherwise mean something
        // to the shell.
        s += "        " + quoted(described) + " \\\n";
    }
    // The one argument line without a backslash, so it must stay last. When zsh autoloads the
    // file, the first completion runs this body and so has to call the function itself; when the
    // file is sourced, compdef registers it instead.
    s += "        '*:file:_files'\n"
         "}\n"
         "if [[ ${zsh_eval_context[-1]} == loadautofunc ]]; then\n"
         "    _delvaron \"$@\"\n"
         "else\n"
         "    compdef _delvaron delvaron\n"
         "fi\n";
    return s;
}

std::string fish_script(const std::vector<completion_option> &opts) {
    std::string s = "# fish completion for delvaron, as `delvaron --completion fish` writes it\n";
    for (const completion_option &o : opts) {
        // fish takes a long option's name after -l without its dashes, hence the substr, which
        // needs a name of two characters or more.
        s += "complete -c delvaron -l " + o.name.substr(2);
        switch (o.takes) {
        case completion_option::flag:
            break;
        case completion_option::any_value:
            // -x demands a value and keeps file names out; the files case below uses -r -F to
            // demand one and offer them.
            s += " -x";
            break;
        case completion_option::choice:
            s += " -x -a " + quoted(joined(o.values));
            break;
        case completion_option::files:
            s += " -r -F";
            break;
        case completion_option::fields: {
            // The equals sign is made part of each candidate, as in "in.signal= d1.gain=", where
            // the bash and zsh scripts have the shell add it.
            std::string f;
            for (const std::string &n : o.values)
                f += (f.empty() ? "" : " ") + n + "=";
            s += " -x -a " + quoted(f);
            break;
        }
        }
        s += " -d " + quoted(o.help) + "\n";
    }
    return s;
}

} // namespace

std::vector<std::string> completion_names(std::span<const std::string_view> names) {
    std::vector<std::string> v;
    for (std::string_view n : names) {
        if (!n.starts_with("dN.")) {
            v.emplace_back(n);
            continue;
        }
        // Cutting two characters keeps the dot, so dN.gain gives d1.gain and so on. All devices of
        // one name come before the next name, and names without the prefix keep their place.
        for (int d = 1; d <= sheet_devices; ++d)
            v.push_back("d" + std::to_string(d) + std::string(n.substr(2)));
    }
    return v;
}

std::string completion_script(const std::string &shell,
                              const std::vector<completion_option> &opts) {
    if (shell == "bash") return bash_script(opts);
    if (shell == "zsh") return zsh_script(opts);
    if (shell == "fish") return fish_script(opts);
    // The shell's name must match exactly, in lower case.
    return "";
}
