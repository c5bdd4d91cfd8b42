// Texts, times and rectangles of the GUI classes.
#include "ui/UiString.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "runtime/ErrorHandler.h"
#include "runtime/QVAscii.h"

// Does the rectangle arithmetic, byte-string editing and local-time conversion of the GUI classes.
// The string methods work on one std::string, count in bytes and take a null text pointer as empty
// text. Times are kept as seconds since 1970: mktime builds them from local fields, and the
// getters go back through field() and GetLocalTm() to localtime. Both directions take the lock of
// timeLock().
void CRect::NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

bool CRect::IntersectRect(const RECT &a, const RECT &b) {
    // Built apart from *this, so a or b may be this very rectangle. Disjoint spans cross over:
    // 0..10 and 20..30 give left 20 and right 10, which counts as empty.
    CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom));
    if (r.IsRectEmpty()) r.SetRectEmpty();
    *this = r;
    return !IsRectEmpty();
}

bool CRect::UnionRect(const RECT &a, const RECT &b) {
    const CRect ra(a), rb(b);
    // An empty rectangle must not stretch the union towards its coordinates, so the other one is
    // taken alone.
    if (ra.IsRectEmpty())
        *this = rb;
    else if (rb.IsRectEmpty())
        *this = ra;
    else
        SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom));
    if (IsRectEmpty()) SetRectEmpty();
    return !IsRectEmpty();
}

int CString::Compare(const char *text) const { return s_.compare(text ? text : ""); }

int CString::CompareNoCase(const char *text) const { return qv_ascii_casecmp(s_.c_str(), text ? text : ""); }

void CString::FormatV(const char *format, va_list args) {
    // The runtime's printing (locale-free) answers -1 when the buffer is too small.
    std::vector<char> buffer(256);
    for (;;) {
        // Printing uses up a va_list, so each try needs its own copy of args.
        va_list copy;
        va_copy(copy, args);
        int n = qv_vsnprintf(buffer.data(), buffer.size(), format ? format : "", copy);
        va_end(copy);
        if (n >= 0) {
            // s_ changes only after printing is done, so an argument may point into this string's
            // own text.
            s_.assign(buffer.data(), static_cast<size_t>(n));
            return;
        }
        // Sizes grow 256, 1024, 4096 and so on up to 2^26 bytes; if that try fails too, the string
        // ends up empty.
        if (buffer.size() >= (static_cast<size_t>(1) << 26)) {
            s_.clear();
            return;
        }
        buffer.resize(buffer.size() * 4);
    }
}

void CString::Format(const char *format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(const char *format, ...) {
    CString more;
    va_list args;
    va_start(args, format);
    more.FormatV(format, args);
    va_end(args);
    s_ += more.s_;
}

CString CString::Left(int count) const {
    if (count <= 0) return CString();
    return CString(s_.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
    if (count <= 0) return CString();
    if (count >= GetLength()) return *this;
    return CString(s_.substr(s_.size() - static_cast<size_t>(count)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    // substr throws for a start beyond the end. A negative start became 0 without shortening
    // count: Mid(-2, 3) of "abcdef" gives "abc".
    if (count <= 0 || first >= GetLength()) return CString();
    return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

int CString::Find(char c, int start) const {
    if (start < 0) start = 0;
    size_t at = s_.find(c, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char *text, int start) const {
    if (start < 0) start = 0;
    // A start equal to the length passes, so an empty text is found there: 3 in "abc".
    if (static_cast<size_t>(start) > s_.size()) return -1;
    size_t at = s_.find(text ? text : "", static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char c) const {
    size_t at = s_.rfind(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

static const char *const kBlanks = " \t\r\n";

CString &CString::TrimLeft() {
    size_t first = s_.find_first_not_of(kBlanks);
    s_.erase(0, first == std::string::npos ? s_.size() : first);
    return *this;
}

CString &CString::TrimRight() {
    size_t last = s_.find_last_not_of(kBlanks);
    s_.erase(last == std::string::npos ? 0 : last + 1);
    return *this;
}

CString &CString::Trim() { return TrimRight().TrimLeft(); }

CString &CString::Trim(const char *characters) {
    const char *set = characters ? characters : "";
    size_t last = s_.find_last_not_of(set);
    s_.erase(last == std::string::npos ? 0 : last + 1);
    size_t first = s_.find_first_not_of(set);
    s_.erase(0, first == std::string::npos ? s_.size() : first);
    return *this;
}

CString &CString::MakeUpper() {
    // Through unsigned char, as bytes above 127 are negative where char is signed.
    for (char &c : s_) c = static_cast<char>(qv_ascii_toupper(static_cast<unsigned char>(c)));
    return *this;
}

CString &CString::MakeLower() {
    for (char &c : s_) c = static_cast<char>(qv_ascii_tolower(static_cast<unsigned char>(c)));
    return *this;
}

int CString::Replace(const char *from, const char *to) {
    // An empty pattern matches at every position, so the loop below would not end.
    if (!from || !*from) return 0;
    // Copies, because from or to may point into s_, which the loop changes.
    const std::string f(from), t(to ? to : "");
    int count = 0;
    // Goes on behind the inserted text, so a replacement holding the pattern is not replaced
    // again: "a" to "aa" turns "aba" into "aabaa", count 2.
    for (size_t at = s_.find(f); at != std::string::npos; at = s_.find(f, at + t.size())) {
        s_.replace(at, f.size(), t);
        ++count;
    }
    return count;
}

int CString::Remove(char c) {
    size_t before = s_.size();
    s_.erase(std::remove(s_.begin(), s_.end(), c), s_.end());
    return static_cast<int>(before - s_.size());
}

void CString::Truncate(int length) {
    if (length >= 0 && length < GetLength()) s_.resize(static_cast<size_t>(length));
}

namespace {

// The C library's local-time conversions share one static buffer; the GUI and a
// worker may both ask.
std::mutex &timeLock() {
    // Not deleted, so it still works for calls made while static objects are destroyed.
    static std::mutex *lock = new std::mutex;
    return *lock;
}

}  // namespace

CTime::CTime(int year, int month, int day, int hour, int minute, int second) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 61) {
        t_ = 0, valid_ = false;
        return;
    }
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // Lets the C library decide whether day-light saving applies.
    fields.tm_isdst = -1;
    std::lock_guard<std::mutex> lock(timeLock());
    time_t t = std::mktime(&fields);
    // mktime answers -1 on failure but also for the second before 1970 UTC, so -1 passes when the
    // date given is 31 December 1969.
    if (t == static_cast<time_t>(-1) && !(year == 1969 && month == 12 && day == 31)) {
        t_ = 0, valid_ = false;
        return;
    }
    t_ = static_cast<int64_t>(t);
}

CTime CTime::GetCurrentTime() { return CTime(static_cast<int64_t>(std::time(nullptr))); }

bool CTime::GetLocalTm(struct tm *out) const {
    if (!valid_ || !out) return false;
    time_t t = static_cast<time_t>(t_);
    // Held until the fields are copied out, since localtime returns a pointer into the shared
    // buffer.
    std::lock_guard<std::mutex> lock(timeLock());
    struct tm *fields = std::localtime(&t);
    if (!fields) return false;
    *out = *fields;
    return true;
}

// Converts afresh on each call and answers -1 when there are no local fields. The numbers passed
// by the getters below must match these cases.
int CTime::field(int which) const {
    struct tm fields {};
    if (!GetLocalTm(&fields)) return -1;
    switch (which) {
    case 0: return fields.tm_year + 1900;
    case 1: return fields.tm_mon + 1;
    case 2: return fields.tm_mday;
    case 3: return fields.tm_hour;
    case 4: return fields.tm_min;
    case 5: return fields.tm_sec;
    default: return fields.tm_wday + 1;
    }
}

int CTime::GetYear() const { return field(0); }
int CTime::GetMonth() const { return field(1); }
int CTime::GetDay() const { return field(2); }
int CTime::GetHour() const { return field(3); }
int CTime::GetMinute() const { return field(4); }
int CTime::GetSecond() const { return field(5); }
int CTime::GetDayOfWeek() const { return field(6); }
