#pragma once
// The program's hooks read from its sources: every std::function member (or member of a
// type that names one) of every class and struct declared under src/, in a header or in
// a unit, one to a declaration or several, and whether the program sets it. A hook is set when its declaration gives it a value, when its own unit
// (its header, a file defining the class's members) assigns it by name or in an
// initialiser list, or when a source that sees the class (includes its header, directly
// or not) assigns it as a member: x.Hook = ..., x->Hook = .... Assigning nullptr or {}
// clears; it does not set. Plain scanning, no regular expressions: it reads all of src/.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace hookscan {

struct THook {
    std::string Class;
    std::string Name;
    std::string Header;   // relative to src/
    bool Default = false;
    std::string Key() const { return Class + "." + Name; }
};

struct TSource {
    std::string Path;                    // relative to src/
    std::string Text;                    // comments removed, literals emptied
    std::vector<std::string> Includes;   // the quoted includes, as written
};

inline bool IsWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
inline bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)); }

// Comments removed and string and character literals emptied, so that neither a brace nor
// an assignment inside one is read as code.
inline std::string CodeOnly(const std::string& In) {
    auto at = [&](size_t i) { return i < In.size() ? In[i] : '\0'; };
    std::string out;
    out.reserve(In.size());
    for (size_t i = 0; i < In.size();) {
        const char c = In[i];
        if (c == '/' && at(i + 1) == '/') {
            while (i < In.size() && In[i] != '\n') ++i;
        } else if (c == '/' && at(i + 1) == '*') {
            const size_t end = In.find("*/", i + 2);
            i = end == std::string::npos ? In.size() : end + 2;
            out += ' ';
        } else if (c == 'R' && at(i + 1) == '"' && !(i > 0 && IsWord(In[i - 1]))) {
            const size_t open = In.find('(', i + 2);
            const std::string close = open == std::string::npos ? "" : ")" + In.substr(i + 2, open - i - 2) + "\"";
            const size_t end = open == std::string::npos ? open : In.find(close, open + 1);
            i = end == std::string::npos ? In.size() : end + close.size();
            out += "\"\"";
        } else if (c == '"' || (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(In[i - 1])) &&
                                               std::isxdigit(static_cast<unsigned char>(at(i + 1)))))) {
            size_t j = i + 1;   // (a ' between two hex digits is a digit separator)
            while (j < In.size() && In[j] != c && In[j] != '\n') j += In[j] == '\\' ? 2 : 1;
            out += c;
            out += c;
            i = j + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

inline std::vector<TSource> ReadTree(const std::string& SrcRoot) {
    namespace fs = std::filesystem;
    std::vector<TSource> files;
    for (const auto& e : fs::recursive_directory_iterator(SrcRoot)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::ifstream in(e.path(), std::ios::binary);
        TSource s{fs::relative(e.path(), SrcRoot).generic_string(), {}, {}};
        std::stringstream raw;
        for (std::string line; std::getline(in, line);) {
            const size_t hash = line.find_first_not_of(" \t");
            if (hash != std::string::npos && line[hash] == '#' && line.find("include", hash) != std::string::npos) {
                const size_t open = line.find('"');
                const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
                if (close != std::string::npos) s.Includes.push_back(line.substr(open + 1, close - open - 1));
            }
            raw << line << '\n';
        }
        s.Text = CodeOnly(raw.str());
        files.push_back(std::move(s));
    }
    std::sort(files.begin(), files.end(), [](const TSource& a, const TSource& b) { return a.Path < b.Path; });
    return files;
}

// Whitespace runs as one blank, none at the ends.
inline std::string Flat(const std::string& s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (IsSpace(c)) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// s without leading access labels ("public:") and storage words.
inline std::string Declaration(std::string s) {
    for (bool again = true; again;) {
        again = false;
        for (const char* w : {"public", "private", "protected"}) {
            const size_t n = std::char_traits<char>::length(w);
            if (s.compare(0, n, w) == 0) {
                size_t i = n;
                while (i < s.size() && IsSpace(s[i])) ++i;
                if (i < s.size() && s[i] == ':' && (i + 1 >= s.size() || s[i + 1] != ':')) {
                    s = Flat(s.substr(i + 1));
                    again = true;
                }
            }
        }
        for (const char* w : {"static ", "inline ", "mutable "})
            if (s.rfind(w, 0) == 0) {
                s = s.substr(std::char_traits<char>::length(w));
                again = true;
            }
    }
    return s;
}

// The members a flat declaration names when its type is a hook type ("TEvent A, B = x;"
// names two), each with whether it is given a value. Empty when it is no hook.
inline std::vector<std::pair<std::string, bool>> HookMembers(const std::string& Decl, const std::set<std::string>& Aliases) {
    size_t typeEnd = 0;
    if (Decl.rfind("std::function<", 0) == 0) {
        int depth = 0;
        size_t i = 13;
        for (; i < Decl.size(); ++i) {
            if (Decl[i] == '<') ++depth;
            else if (Decl[i] == '>' && --depth == 0) break;
        }
        if (i >= Decl.size()) return {};
        typeEnd = i + 1;
    } else {
        size_t i = 0;
        while (i < Decl.size() && (IsWord(Decl[i]) || Decl[i] == ':')) ++i;
        std::string type = Decl.substr(0, i);
        const size_t colon = type.rfind("::");
        if (colon != std::string::npos) type = type.substr(colon + 2);
        if (!Aliases.count(type)) return {};
        typeEnd = i;
    }
    std::vector<std::pair<std::string, bool>> members;
    size_t i = typeEnd;
    for (;;) {
        while (i < Decl.size() && Decl[i] == ' ') ++i;
        const size_t nameStart = i;
        while (i < Decl.size() && IsWord(Decl[i])) ++i;
        if (i == nameStart) return {};
        const std::string name = Decl.substr(nameStart, i - nameStart);
        while (i < Decl.size() && Decl[i] == ' ') ++i;
        bool valued = false;
        if (i < Decl.size() && (Decl[i] == '=' || Decl[i] == '{')) {
            valued = true;
            // The value runs to the next comma outside brackets.
            int depth = 0;
            for (; i < Decl.size(); ++i) {
                const char c = Decl[i];
                if (c == '(' || c == '{' || c == '[' || c == '<') ++depth;
                else if (c == ')' || c == '}' || c == ']' || c == '>') --depth;
                else if (c == ',' && depth == 0) break;
            }
        } else if (i < Decl.size() && Decl[i] != ',') {
            return {};   // a function returning a hook type, an array ...
        }
        members.emplace_back(name, valued);
        if (i >= Decl.size()) return members;
        ++i;   // past the comma
    }
}

// Whether a statement that meets '{' opens a body (a function's, a nested type's) rather
// than a value.
inline bool OpensBody(const std::string& Statement) {
    const std::string s = Declaration(Flat(Statement));
    for (const char* w : {"struct ", "class ", "union ", "enum ", "namespace "})
        if (s.rfind(w, 0) == 0) return true;
    const size_t close = s.rfind(')');
    if (close == std::string::npos) return false;
    const std::string rest = Flat(s.substr(close + 1));
    if (rest.empty() || rest[0] == ':' || rest.rfind("->", 0) == 0) return true;
    std::istringstream words(rest);
    for (std::string w; words >> w;)
        if (w != "const" && w != "override" && w != "final" && w != "noexcept" && w != "volatile" && w != "&" && w != "&&")
            return false;
    return true;
}

// Every class and struct of the sources (headers, and units that declare their own), with
// its hook members.
inline std::vector<THook> FindHooks(const std::vector<TSource>& Files) {
    std::set<std::string> aliases;
    for (const TSource& f : Files) {
        const std::string& t = f.Text;
        for (size_t at = t.find("using "); at != std::string::npos; at = t.find("using ", at + 6)) {
            size_t i = at + 6;
            while (i < t.size() && IsSpace(t[i])) ++i;
            const size_t start = i;
            while (i < t.size() && IsWord(t[i])) ++i;
            const std::string name = t.substr(start, i - start);
            while (i < t.size() && IsSpace(t[i])) ++i;
            if (i < t.size() && t[i] == '=') {
                ++i;
                while (i < t.size() && IsSpace(t[i])) ++i;
                if (t.compare(i, 14, "std::function<") == 0) aliases.insert(name);
            }
        }
    }
    std::vector<THook> hooks;
    for (const TSource& f : Files) {
        const std::string& t = f.Text;
        for (const char* keyword : {"struct", "class"}) {
            const size_t n = std::char_traits<char>::length(keyword);
            for (size_t at = t.find(keyword); at != std::string::npos; at = t.find(keyword, at + n)) {
                if ((at > 0 && IsWord(t[at - 1])) || at + n >= t.size() || !IsSpace(t[at + n])) continue;
                size_t i = at + n;
                while (i < t.size() && IsSpace(t[i])) ++i;
                const size_t nameStart = i;
                while (i < t.size() && IsWord(t[i])) ++i;
                const std::string cls = t.substr(nameStart, i - nameStart);
                const size_t open = t.find_first_of(";{}()<>=", i);
                if (cls.empty() || open == std::string::npos || t[open] != '{') continue;
                std::string statement;
                int depth = 1;
                bool body = false;
                for (size_t j = open + 1; j < t.size() && depth > 0; ++j) {
                    const char c = t[j];
                    if (c == '{') {
                        if (depth++ == 1) {
                            body = OpensBody(statement);
                            statement += '{';
                        }
                    } else if (c == '}') {
                        if (--depth == 1) {
                            if (body) statement.clear();   // a body ends its statement
                            else statement += '}';
                        }
                    } else if (depth == 1 && c == ';') {
                        for (const auto& [name, valued] : HookMembers(Declaration(Flat(statement)), aliases))
                            hooks.push_back({cls, name, f.Path, valued});
                        statement.clear();
                    } else if (depth == 1) {
                        statement += c;
                    }
                }
            }
        }
    }
    return hooks;
}

// The sources each source includes, directly or through others.
inline std::map<std::string, std::set<std::string>> IncludeClosure(const std::vector<TSource>& Files) {
    namespace fs = std::filesystem;
    std::set<std::string> known;
    for (const TSource& f : Files) known.insert(f.Path);
    std::map<std::string, std::vector<std::string>> direct;
    for (const TSource& f : Files) {
        const std::string dir = fs::path(f.Path).parent_path().generic_string();
        for (const std::string& inc : f.Includes) {
            const std::string local = fs::path(dir.empty() ? inc : dir + "/" + inc).lexically_normal().generic_string();
            if (known.count(local)) direct[f.Path].push_back(local);
            else if (known.count(inc)) direct[f.Path].push_back(inc);
        }
    }
    std::map<std::string, std::set<std::string>> closure;
    for (const TSource& f : Files) {
        std::set<std::string>& seen = closure[f.Path];
        std::vector<std::string> todo = direct[f.Path];
        while (!todo.empty()) {
            const std::string p = todo.back();
            todo.pop_back();
            if (!seen.insert(p).second) continue;
            for (const std::string& q : direct[p]) todo.push_back(q);
        }
    }
    return closure;
}

struct TAssignments {
    std::set<std::string> Members;       // x.Name = / x->Name =
    std::set<std::string> Plain;         // Name = (the members too)
    std::set<std::string> Initialised;   // : Name(...) / , Name{...}
};

// The names a source gives a value to.
inline TAssignments AssignedNames(const std::string& t) {
    TAssignments a;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '(' || c == '{') {
            // an initialiser: ": Name(" or ", Name{"
            size_t e = i;
            while (e > 0 && IsSpace(t[e - 1])) --e;
            size_t b = e;
            while (b > 0 && IsWord(t[b - 1])) --b;
            size_t p = b;
            while (p > 0 && IsSpace(t[p - 1])) --p;
            if (b < e && p > 0 && (t[p - 1] == ',' || (t[p - 1] == ':' && !(p > 1 && t[p - 2] == ':'))))
                a.Initialised.insert(t.substr(b, e - b));
            continue;
        }
        if (c != '=' || (i + 1 < t.size() && t[i + 1] == '=')) continue;
        if (i > 0 && std::string("=!<>+-*/%&|^").find(t[i - 1]) != std::string::npos) continue;
        size_t r = i + 1;
        while (r < t.size() && IsSpace(t[r])) ++r;
        if (t.compare(r, 7, "nullptr") == 0 || t.compare(r, 2, "{}") == 0) continue;
        size_t e = i;
        while (e > 0 && IsSpace(t[e - 1])) --e;
        size_t b = e;
        while (b > 0 && IsWord(t[b - 1])) --b;
        if (b == e) continue;
        const std::string name = t.substr(b, e - b);
        a.Plain.insert(name);
        size_t p = b;
        while (p > 0 && IsSpace(t[p - 1])) --p;
        if (p > 0 && (t[p - 1] == '.' || (p > 1 && t[p - 1] == '>' && t[p - 2] == '-'))) a.Members.insert(name);
    }
    return a;
}

// Where the program sets each hook: "its declaration" or the file that does; empty when
// nowhere.
inline std::map<std::string, std::string> WhereSet(const std::vector<TSource>& Files, const std::vector<THook>& Hooks) {
    const auto closure = IncludeClosure(Files);
    std::map<std::string, TAssignments> assigned;
    for (const TSource& f : Files) assigned[f.Path] = AssignedNames(f.Text);
    std::map<std::string, std::string> where;
    for (const THook& h : Hooks) {
        std::string& w = where[h.Key()];
        if (h.Default) {
            w = "its declaration";
            continue;
        }
        for (const TSource& f : Files) {
            const TAssignments& a = assigned.at(f.Path);
            if (!a.Plain.count(h.Name) && !a.Initialised.count(h.Name)) continue;
            const bool own = f.Path == h.Header || f.Text.find(h.Class + "::") != std::string::npos;
            const bool sees = own || closure.at(f.Path).count(h.Header);
            if ((own && (a.Plain.count(h.Name) || a.Initialised.count(h.Name))) || (sees && a.Members.count(h.Name))) {
                w = f.Path;
                break;
            }
        }
    }
    return where;
}

} // namespace hookscan
