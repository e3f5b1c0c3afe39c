// printf-style formatting with %@ and the platform's UTF-16 conversions (%C, %S), and the strings
// made from formats (NSString's stringWithFormat:), which stand on it.
#include "platform/text/format.h"

#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "platform/runtime/NSObject.h"
#include "platform/text/NSString.h"

namespace zvk {
namespace {

// The recorded length modifier chooses the type read with va_arg. hh and h read int, because those
// arguments arrive promoted.
enum class Length { none, hh, h, l, ll, j, z, t, L };

// Formats into a 128-byte stack buffer first. If vsnprintf reports that more is needed, the second
// pass uses copy, because the first pass consumed args. A negative result, an encoding error,
// appends nothing.
void appendFormatted(std::string& out, const char* directive, ...) {
  va_list args, copy;
  va_start(args, directive);
  va_copy(copy, args);
  char small[128];
  int needed = std::vsnprintf(small, sizeof small, directive, args);
  va_end(args);
  if (needed < 0) {
    va_end(copy);
    return;
  }
  // needed excludes the terminating NUL, so a result of exactly 128 characters does not fit and
  // takes the second pass.
  if (static_cast<size_t>(needed) < sizeof small) {
    out.append(small, static_cast<size_t>(needed));
  } else {
    std::string large(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), directive, copy);
    out.append(large.data(), static_cast<size_t>(needed));
  }
  va_end(copy);
}

// Text of %@, %C, %S, %lc and %ls, padded to the field width counted in UTF-16 units as the
// platform counts them ('-' pads on the right).
struct Field {
  int width = 0;
  bool leftAligned = false;
};

// Padding is measured in UTF-16 units before conversion. For example, "é" counts 1 toward the
// width though it becomes 2 UTF-8 bytes, and a surrogate pair counts 2. If the text is at least as
// wide as the field, no padding is added.
void appendPadded(std::string& out, const std::u16string& text, Field field) {
  size_t padding = static_cast<size_t>(field.width) > text.size() ? static_cast<size_t>(field.width) - text.size() : 0;
  if (!field.leftAligned) out.append(padding, ' ');
  if (!text.empty()) {
    // A lone surrogate becomes U+FFFD: UTF-8 cannot carry it.
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    auto length = static_cast<int32_t>(text.size());
    // A preflight call with no buffer only measures. Its overflow status is reset before the real
    // conversion.
    u_strToUTF8WithSub(nullptr, 0, &needed, text.data(), length, 0xFFFD, nullptr, &status);
    size_t start = out.size();
    out.resize(start + static_cast<size_t>(needed));
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data() + start, needed, &needed, text.data(), length, 0xFFFD, nullptr, &status);
    // On failure the text is dropped, but padding already appended stays.
    if (U_FAILURE(status)) out.resize(start);
  }
  if (field.leftAligned) out.append(padding, ' ');
}

// Each wchar_t is taken as a code point. Values above U+10FFFF or in the surrogate range become
// U+FFFD. The lead is 0xD7C0 + (c >> 10), which equals 0xD800 + ((c - 0x10000) >> 10). For
// example, U+1F600 becomes 0xD83D 0xDE00.
std::u16string fromUTF32(const wchar_t* text, size_t length) {
  std::u16string out;
  for (size_t i = 0; i < length; ++i) {
    auto c = static_cast<uint32_t>(text[i]);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD7C0 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace

// Works on a copy of the caller's va_list, so the caller can still va_end its own. Literal text is
// copied as it is, and each conversion is rebuilt into directive and handed to vsnprintf, or
// handled here for the platform's own conversions. Arguments are read strictly in format order. A
// null format gives an empty string.
std::string formatWithObjects(const char* format, va_list callerArgs) {
  std::string out;
  if (!format) return out;
  va_list args;
  va_copy(args, callerArgs);
  const char* cursor = format;
  while (*cursor) {
    const char* percent = std::strchr(cursor, '%');
    if (!percent) {
      out.append(cursor);
      break;
    }
    out.append(cursor, static_cast<size_t>(percent - cursor));
    // Collect one conversion: flags, width, precision, length, conversion character.
    const char* p = percent + 1;
    std::string directive = "%";
    while (*p && std::strchr("-+ #0'", *p)) directive += *p++;
    // Star values for width and precision are read before the conversion's own argument, in
    // printf's order; stars counts how many were read.
    int starArgs[2];
    int stars = 0;
    auto takeNumberOrStar = [&] {
      if (*p == '*') {
        starArgs[stars++] = va_arg(args, int);
        directive += *p++;
      } else {
        while (*p >= '0' && *p <= '9') directive += *p++;
      }
    };
    Field field;
    field.leftAligned = directive.find('-') != std::string::npos;
    // atoi reads the width digits before takeNumberOrStar copies them into directive; with no
    // digits the width is 0.
    if (*p == '*') {
      takeNumberOrStar();
      field.width = starArgs[0];
    } else {
      field.width = std::atoi(p);
      takeNumberOrStar();
    }
    // A negative star width means left-aligned, as in printf. This changes only the padding done
    // here, and vsnprintf still receives the original negative value.
    if (field.width < 0) {
      field.leftAligned = true;
      field.width = -field.width;
    }
    // The precision reaches vsnprintf only; appendPadded ignores it, so %@, %C and %S are never
    // truncated.
    if (*p == '.') {
      directive += *p++;
      takeNumberOrStar();
    }
    Length length = Length::none;
    // 'q' is written into directive as "ll", since vsnprintf does not know q.
    if (p[0] == 'h' && p[1] == 'h')
      length = Length::hh, p += 2, directive += "hh";
    else if (p[0] == 'l' && p[1] == 'l')
      length = Length::ll, p += 2, directive += "ll";
    else if (*p == 'q')
      length = Length::ll, p += 1, directive += "ll";
    else if (*p == 'h')
      length = Length::h, directive += *p++;
    else if (*p == 'l')
      length = Length::l, directive += *p++;
    else if (*p == 'j')
      length = Length::j, directive += *p++;
    else if (*p == 'z')
      length = Length::z, directive += *p++;
    else if (*p == 't')
      length = Length::t, directive += *p++;
    else if (*p == 'L')
      length = Length::L, directive += *p++;
    char conversion = *p;
    // A format ending inside a directive copies everything from the percent sign literally and
    // stops, so "50%" stays "50%".
    if (!conversion) {
      out.append(percent);
      break;
    }
    cursor = p + 1;
    directive += conversion;
    const char* s = directive.c_str();
    // Star values are passed ahead of the value, matching the stars left in directive.
    auto emit = [&](auto value) {
      if (stars == 2)
        appendFormatted(out, s, starArgs[0], starArgs[1], value);
      else if (stars == 1)
        appendFormatted(out, s, starArgs[0], value);
      else
        appendFormatted(out, s, value);
    };
    switch (conversion) {
      case '%': out += '%'; break;
      case '@': {
        NSObject* object = va_arg(args, NSObject*);
        // Both a nil object and a nil description print "(null)".
        NSString* text = object ? object->description() : nullptr;
        appendPadded(out, text ? text->characters() : u"(null)", field);
        break;
      }
      // The conversion character is rewritten for vsnprintf, and the argument is read as int or
      // unsigned int.
      case 'D':  // the platform's old synonyms of d, u and o
        directive.back() = 'd';
        s = directive.c_str();
        emit(va_arg(args, int));
        break;
      case 'U':
      case 'O':
        directive.back() = conversion == 'U' ? 'u' : 'o';
        s = directive.c_str();
        emit(va_arg(args, unsigned int));
        break;
      case 'd':
      case 'i':
        switch (length) {
          case Length::l: emit(va_arg(args, long)); break;
          case Length::ll: emit(va_arg(args, long long)); break;
          case Length::j: emit(va_arg(args, intmax_t)); break;
          case Length::z:
          case Length::t: emit(va_arg(args, ptrdiff_t)); break;
          default: emit(va_arg(args, int)); break;
        }
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        switch (length) {
          case Length::l: emit(va_arg(args, unsigned long)); break;
          case Length::ll: emit(va_arg(args, unsigned long long)); break;
          case Length::j: emit(va_arg(args, uintmax_t)); break;
          case Length::z:
          case Length::t: emit(va_arg(args, size_t)); break;
          default: emit(va_arg(args, unsigned int)); break;
        }
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (length == Length::L)
          emit(va_arg(args, long double));
        else
          emit(va_arg(args, double));
        break;
      case 'c':
        // %lc reads a wint_t as one code point and pads it by its UTF-16 length.
        if (length == Length::l) {
          wchar_t c = static_cast<wchar_t>(va_arg(args, wint_t));
          appendPadded(out, fromUTF32(&c, 1), field);
        } else {
          emit(va_arg(args, int));
        }
        break;
      case 'C':  // one UTF-16 unit
        // The int is cut to one unit; a lone surrogate turns into U+FFFD in appendPadded.
        appendPadded(out, std::u16string(1, static_cast<char16_t>(va_arg(args, int))), field);
        break;
      case 's':
        if (length == Length::l) {
          const wchar_t* text = va_arg(args, const wchar_t*);
          appendPadded(out, text ? fromUTF32(text, std::wcslen(text)) : u"(null)", field);
        } else if (const char* text = va_arg(args, const char*)) {
          // Non-null %s bytes pass through vsnprintf unchanged, so they need not be UTF-8; a null
          // pointer prints "(null)" with this file's own padding.
          emit(text);
        } else {
          appendPadded(out, u"(null)", field);
        }
        break;
      case 'S': {  // NUL-terminated UTF-16
        const char16_t* text = va_arg(args, const char16_t*);
        // The UTF-16 text is read up to the first zero unit.
        appendPadded(out, text ? std::u16string(text) : u"(null)", field);
        break;
      }
      case 'p': emit(va_arg(args, void*)); break;
      default:  // unknown conversion: copied as written
        // Star values are still read, but no argument is read for the conversion itself.
        out += directive;
        break;
    }
  }
  va_end(args);
  return out;
}

}  // namespace zvk

namespace {

// Formatted text is UTF-8 except where a %s or %c put other bytes in; those read as Latin-1.
std::u16string decodeUTF8Lenient(std::string_view text) {
  // Each well-formed UTF-8 sequence becomes its code point. For a malformed one, U8_NEXT advances
  // past the bytes it examined, and each of those bytes becomes the unit of the same value; for
  // example, a lone 0xE9 becomes U+00E9.
  std::u16string out;
  out.reserve(text.size());
  auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (c < 0) {
      for (int32_t k = start; k < i; ++k) out += static_cast<char16_t>(static_cast<unsigned char>(text[k]));
    } else {
      char16_t units[2];
      size_t count = 0;
      // Writes one unit, or two for a code point above U+FFFF.
      U16_APPEND_UNSAFE(units, count, c);
      out.append(units, count);
    }
  }
  return out;
}

}  // namespace

// The va_list is started and ended here around the single call to stringWithFormatV.
NSString* NSString::stringWithFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  NSString* result = stringWithFormatV(format, args);
  va_end(args);
  return result;
}

NSString* NSString::stringWithFormatV(const char* format, va_list args) {
  return autoreleased(newStringWithFormatV(format, args));
}

// The string built here is not autoreleased, unlike the one stringWithFormatV returns.
NSString* NSString::newStringWithFormatV(const char* format, va_list args) {
  return new NSString(decodeUTF8Lenient(zvk::formatWithObjects(format, args)));
}
