#include "data/textmatch.h"

#include "data/sqliteapi.h"

#include <QChar>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#if __has_include(<sqlite3.h>)
#define WD_TEXTMATCH_SQLITE 1
#include <sqlite3.h>
#endif

namespace wd::textmatch {

#ifdef WD_TEXTMATCH_SQLITE
namespace {

// The engine's calls, from the library the SQLite driver has loaded: the function must be
// registered with the engine that owns the driver's connections.
struct Api {
    decltype(&sqlite3_create_function_v2) createFunction = nullptr;
    decltype(&sqlite3_auto_extension) autoExtension = nullptr;
    decltype(&sqlite3_value_text) valueText = nullptr;
    decltype(&sqlite3_value_bytes) valueBytes = nullptr;
    decltype(&sqlite3_result_int) resultInt = nullptr;
    decltype(&sqlite3_result_error) resultError = nullptr;
    decltype(&sqlite3_get_auxdata) getAuxdata = nullptr;
    decltype(&sqlite3_set_auxdata) setAuxdata = nullptr;
};

const Api* api()
{
    static const std::optional<Api> a = []() -> std::optional<Api> {
        using sqliteapi::resolve;
        Api a;
        const bool ok = resolve(a.createFunction, "sqlite3_create_function_v2") &&
                        resolve(a.autoExtension, "sqlite3_auto_extension") && resolve(a.valueText, "sqlite3_value_text") &&
                        resolve(a.valueBytes, "sqlite3_value_bytes") && resolve(a.resultInt, "sqlite3_result_int") &&
                        resolve(a.resultError, "sqlite3_result_error") && resolve(a.getAuxdata, "sqlite3_get_auxdata") &&
                        resolve(a.setAuxdata, "sqlite3_set_auxdata");
        return ok ? std::optional<Api>(a) : std::nullopt;
    }();
    return a ? &*a : nullptr;
}

inline char32_t fold(char32_t c)
{
    if (c < 0x80)
        return c - u'A' < 26u ? c + 32 : c;
    // Chinese, Japanese kana, Yi and Hangul have no case: most of a station's text is here.
    if ((c >= 0x2E80 && c < 0xA640) || (c >= 0xAC00 && c < 0xD7B0))
        return c;
    return QChar::toLower(c);
}

// A character that no other character folds to and that folds to itself.
inline bool caseless(char32_t c)
{
    if (c < 0x80)
        return !((c | 0x20) - u'a' < 26u);
    return (c >= 0x2E80 && c < 0xA640) || (c >= 0xAC00 && c < 0xD7B0);
}

// Whether the text holds one of the two characters outside ASCII whose lower case is an ASCII
// letter (U+0130 and the Kelvin sign U+212A).
bool foldsToAscii(const unsigned char* s, const unsigned char* end)
{
    for (const unsigned char* p = s; p < end; ++p)
        if ((*p == 0xC4 && p + 1 < end && p[1] == 0xB0) || (*p == 0xE2 && p + 2 < end && p[1] == 0x84 && p[2] == 0xAA))
            return true;
    return false;
}

// needle (ASCII, letters in lower case) in text, ASCII letters of text in either case.
bool containsAsciiFolded(const unsigned char* s, const unsigned char* end, const std::string& needle)
{
    const size_t n = needle.size();
    for (; size_t(end - s) >= n; ++s) {
        size_t i = 0;
        while (i < n) {
            const unsigned char b = s[i];
            if ((unsigned(b - 'A') < 26u ? b + 32 : b) != static_cast<unsigned char>(needle[i]))
                break;
            ++i;
        }
        if (i == n)
            return true;
    }
    return false;
}

// One UTF-8 character; a stray byte stands for itself.
char32_t nextChar(const unsigned char*& p, const unsigned char* end)
{
    const unsigned char b = *p++;
    if (b < 0x80)
        return b;
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = more == 3 ? b & 0x07 : more == 2 ? b & 0x0F : more == 1 ? b & 0x1F : b;
    for (; more > 0 && p < end && (*p & 0xC0) == 0x80; --more)
        c = (c << 6) | (*p++ & 0x3F);
    return c;
}

struct Pattern {
    enum Kind : char { Char, One, Any };
    struct Token {
        Kind kind;
        char32_t c;
    };
    std::vector<Token> tokens;
    bool never = false;  // ends in a lone escape: matches nothing, as the built-in like
    // "%text%" where no character of text has another case (digits, Chinese): a plain search
    // for its bytes, which is what most of a desk's searches are.
    bool plainContains = false;
    // "%text%" of ASCII characters, letters among them: a search for its bytes in either case.
    bool asciiContains = false;
    std::string needle;
    char32_t escape = 0;
    bool escaped = false;
};

Pattern compile(const unsigned char* p, const unsigned char* end, bool escaped, char32_t escape)
{
    Pattern out;
    out.escaped = escaped;
    out.escape = escape;
    while (p < end) {
        const char32_t c = nextChar(p, end);
        if (c == u'%') {
            if (out.tokens.empty() || out.tokens.back().kind != Pattern::Any)
                out.tokens.push_back({Pattern::Any, 0});
        } else if (c == u'_') {
            out.tokens.push_back({Pattern::One, 0});
        } else if (escaped && c == escape) {
            if (p >= end) {
                out.never = true;
                break;
            }
            out.tokens.push_back({Pattern::Char, fold(nextChar(p, end))});
        } else {
            out.tokens.push_back({Pattern::Char, fold(c)});
        }
    }
    const auto& t = out.tokens;
    if (!out.never && t.size() >= 3 && t.front().kind == Pattern::Any && t.back().kind == Pattern::Any) {
        bool plain = true, ascii = true;
        QString text;
        for (size_t i = 1; i + 1 < t.size(); ++i) {
            if (t[i].kind != Pattern::Char) {
                plain = ascii = false;
                break;
            }
            plain = plain && caseless(t[i].c);
            ascii = ascii && t[i].c < 0x80;
            text += QString::fromUcs4(&t[i].c, 1);
        }
        out.plainContains = plain;
        out.asciiContains = !plain && ascii;
        if (plain || ascii)
            out.needle = text.toStdString();  // folded: ASCII letters in lower case
    }
    return out;
}

// Wildcard matching that goes back only to the last %: enough, as % matches any run.
bool matches(const Pattern& pattern, const unsigned char* s, const unsigned char* end)
{
    if (pattern.never)
        return false;
    if (pattern.plainContains)
        return memmem(s, size_t(end - s), pattern.needle.data(), pattern.needle.size()) != nullptr;
    if (pattern.asciiContains && !foldsToAscii(s, end))
        return containsAsciiFolded(s, end, pattern.needle);
    const auto& t = pattern.tokens;
    const size_t n = t.size();
    size_t ti = 0;
    size_t afterAny = SIZE_MAX;
    const unsigned char* retry = nullptr;
    while (s < end) {
        if (ti < n && t[ti].kind == Pattern::Any) {
            afterAny = ++ti;
            retry = s;
            continue;
        }
        if (ti < n) {
            const unsigned char* p = s;
            const char32_t c = nextChar(p, end);
            if (t[ti].kind == Pattern::One || t[ti].c == fold(c)) {
                ++ti;
                s = p;
                continue;
            }
        }
        if (afterAny == SIZE_MAX)
            return false;
        nextChar(retry, end);
        s = retry;
        ti = afterAny;
    }
    while (ti < n && t[ti].kind == Pattern::Any)
        ++ti;
    return ti == n;
}

// like(pattern, text[, escape]), as the engine calls it for "text like pattern [escape e]".
void like(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const Api* a = api();
    const auto* pattern = a->valueText(argv[0]);
    const auto* text = a->valueText(argv[1]);
    bool escaped = false;
    char32_t escape = 0;
    if (argc == 3) {
        const auto* e = a->valueText(argv[2]);
        if (!e)
            return;
        const unsigned char* end = e + a->valueBytes(argv[2]);
        if (e < end)
            escape = nextChar(e, end);
        if (e != end || escape == 0) {
            a->resultError(context, "ESCAPE expression must be a single character", -1);
            return;
        }
        escaped = true;
    }
    if (!pattern || !text)
        return;  // NULL, as the built-in like gives
    auto* compiled = static_cast<Pattern*>(a->getAuxdata(context, 0));
    if (!compiled || compiled->escaped != escaped || compiled->escape != escape) {
        compiled = new Pattern(compile(pattern, pattern + a->valueBytes(argv[0]), escaped, escape));
        a->setAuxdata(context, 0, compiled, [](void* p) { delete static_cast<Pattern*>(p); });
        // The engine may drop it at once; then it is asked for again.
        compiled = static_cast<Pattern*>(a->getAuxdata(context, 0));
        if (!compiled) {
            const Pattern once = compile(pattern, pattern + a->valueBytes(argv[0]), escaped, escape);
            a->resultInt(context, matches(once, text, text + a->valueBytes(argv[1])));
            return;
        }
    }
    a->resultInt(context, matches(*compiled, text, text + a->valueBytes(argv[1])));
}

int registerLike(sqlite3* handle, char**, const sqlite3_api_routines*)
{
    const Api* a = api();
    if (!a)
        return SQLITE_ERROR;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = a->createFunction(handle, "like", 2, flags, nullptr, like, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = a->createFunction(handle, "like", 3, flags, nullptr, like, nullptr, nullptr, nullptr);
    return rc;
}

}  // namespace
#endif

bool install(const QSqlDatabase& db)
{
#ifdef WD_TEXTMATCH_SQLITE
    auto* handle = static_cast<sqlite3*>(sqliteapi::handle(db));
    if (!handle)
        return true;
    const Api* a = api();
    if (!a)
        return false;
    // Connections opened later (another desk's in the same program, a copy's) get it as they open.
    static const bool everyConnection = a->autoExtension(reinterpret_cast<void (*)()>(&registerLike)) == SQLITE_OK;
    return registerLike(handle, nullptr, nullptr) == SQLITE_OK && everyConnection;
#else
    Q_UNUSED(db);
    return false;
#endif
}

}  // namespace wd::textmatch
