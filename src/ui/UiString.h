#pragma once
// Texts and times of the GUI classes: CString (a byte string holding the ANSI
// code page, which is UTF-8 on this platform), CTime and CTimeSpan.

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <string>

#include "runtime/QVTypes.h"
#include "ui/UiTypes.h"

class CString {
public:
    CString() = default;
    CString(const char *text) : s_(text ? text : "") {}
    CString(const char *text, int length) : s_(text ? text : "", text && length > 0 ? length : 0) {}
    CString(const std::string &text) : s_(text) {}
    CString(char c, int repeat = 1) : s_(repeat > 0 ? repeat : 0, c) {}

    operator const char *() const { return s_.c_str(); }
    const char *GetString() const { return s_.c_str(); }
    const std::string &str() const { return s_; }

    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    char GetAt(int i) const { return (i >= 0 && i < GetLength()) ? s_[i] : '\0'; }
    void SetAt(int i, char c) {
        if (i >= 0 && i < GetLength()) s_[i] = c;
    }
    char operator[](int i) const { return GetAt(i); }

    CString &operator=(const char *text) { return s_ = text ? text : "", *this; }
    CString &operator+=(const CString &o) { return s_ += o.s_, *this; }
    CString &operator+=(const char *text) { return s_ += text ? text : "", *this; }
    CString &operator+=(char c) { return s_ += c, *this; }
    friend CString operator+(const CString &a, const CString &b) { return CString(a.s_ + b.s_); }
    friend CString operator+(const CString &a, const char *b) { return CString(a.s_ + (b ? b : "")); }
    friend CString operator+(const char *a, const CString &b) { return CString((a ? a : "") + b.s_); }
    friend CString operator+(const CString &a, char b) { return CString(a.s_ + b); }
    friend bool operator==(const CString &a, const CString &b) { return a.s_ == b.s_; }
    friend bool operator==(const CString &a, const char *b) { return a.s_ == (b ? b : ""); }
    friend bool operator!=(const CString &a, const CString &b) { return a.s_ != b.s_; }
    friend bool operator!=(const CString &a, const char *b) { return !(a == b); }
    friend bool operator<(const CString &a, const CString &b) { return a.s_ < b.s_; }

    // <0, 0, >0; CompareNoCase folds ASCII letters only.
    int Compare(const char *text) const;
    int CompareNoCase(const char *text) const;

    // printf formatting that never follows the process locale ("1.50", never "1,50").
    void Format(const char *format, ...) QV_PRINTF_FORMAT(2, 3);
    void FormatV(const char *format, va_list args);
    void AppendFormat(const char *format, ...) QV_PRINTF_FORMAT(2, 3);

    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    // Index of the first (or last) occurrence, -1 when none.
    int Find(char c, int start = 0) const;
    int Find(const char *text, int start = 0) const;
    int ReverseFind(char c) const;
    CString &Trim();  // blanks, tabs, CR and LF at both ends
    CString &TrimLeft();
    CString &TrimRight();
    CString &Trim(const char *characters);
    CString &MakeUpper();  // ASCII letters
    CString &MakeLower();
    int Replace(const char *from, const char *to);  // count of replacements
    int Remove(char c);                              // count removed
    void Truncate(int length);

private:
    std::string s_;
};

class CTimeSpan {
public:
    CTimeSpan() = default;
    explicit CTimeSpan(int64_t seconds) : seconds_(seconds) {}
    CTimeSpan(long days, int hours, int minutes, int seconds)
        : seconds_(((static_cast<int64_t>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}
    int64_t GetTotalSeconds() const { return seconds_; }

private:
    int64_t seconds_ = 0;
};

// A point in time in whole seconds since 1970 UTC; the fields read and written are
// local time. Day-light saving follows the C library's rules.
class CTime {
public:
    CTime() = default;
    explicit CTime(int64_t unixSeconds) : t_(unixSeconds) {}
    // Local fields; an impossible date gives the time 0 and IsValid false.
    CTime(int year, int month, int day, int hour, int minute, int second);
    static CTime GetCurrentTime();

    int64_t GetTime() const { return t_; }
    bool IsValid() const { return valid_; }
    // False when the instant has no local fields.
    bool GetLocalTm(struct tm *out) const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 Sunday to 7 Saturday

    CTime operator+(CTimeSpan d) const { return CTime(t_ + d.GetTotalSeconds()); }
    CTime operator-(CTimeSpan d) const { return CTime(t_ - d.GetTotalSeconds()); }
    CTimeSpan operator-(CTime o) const { return CTimeSpan(t_ - o.t_); }
    bool operator==(CTime o) const { return t_ == o.t_; }
    bool operator!=(CTime o) const { return t_ != o.t_; }
    bool operator<(CTime o) const { return t_ < o.t_; }
    bool operator<=(CTime o) const { return t_ <= o.t_; }
    bool operator>(CTime o) const { return t_ > o.t_; }
    bool operator>=(CTime o) const { return t_ >= o.t_; }

private:
    int field(int which) const;
    int64_t t_ = 0;
    bool valid_ = true;
};
