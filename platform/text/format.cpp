#include "platform/text/format.h"

#include <cstdio>
#include <cstring>

#include "platform/runtime/NSObject.h"
#include "platform/text/NSString.h"

namespace zvk {
namespace {

enum class Length { none, hh, h, l, ll, j, z, t, L };

void appendFormatted(std::string& out, const char* spec, ...) {
  va_list args, copy;
  va_start(args, spec);
  va_copy(copy, args);
  char small[128];
  int needed = std::vsnprintf(small, sizeof small, spec, args);
  va_end(args);
  if (needed < 0) {
    va_end(copy);
    return;
  }
  if (static_cast<size_t>(needed) < sizeof small) {
    out.append(small, static_cast<size_t>(needed));
  } else {
    std::string large(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), spec, copy);
    out.append(large.data(), static_cast<size_t>(needed));
  }
  va_end(copy);
}

void appendUTF16(std::string& out, const char16_t* text, size_t length) {
  NSString* string = NSString::stringWithCharacters(text, length);
  out += string->utf8();
}

}  // namespace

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
    std::string spec = "%";
    while (*p && std::strchr("-+ #0'", *p)) spec += *p++;
    int starArgs[2];
    int stars = 0;
    auto takeNumberOrStar = [&] {
      if (*p == '*') {
        starArgs[stars++] = va_arg(args, int);
        spec += *p++;
      } else {
        while (*p >= '0' && *p <= '9') spec += *p++;
      }
    };
    takeNumberOrStar();
    if (*p == '.') {
      spec += *p++;
      takeNumberOrStar();
    }
    Length length = Length::none;
    if (p[0] == 'h' && p[1] == 'h') length = Length::hh, p += 2, spec += "hh";
    else if (p[0] == 'l' && p[1] == 'l') length = Length::ll, p += 2, spec += "ll";
    else if (*p == 'q') length = Length::ll, p += 1, spec += "ll";
    else if (*p == 'h') length = Length::h, spec += *p++;
    else if (*p == 'l') length = Length::l, spec += *p++;
    else if (*p == 'j') length = Length::j, spec += *p++;
    else if (*p == 'z') length = Length::z, spec += *p++;
    else if (*p == 't') length = Length::t, spec += *p++;
    else if (*p == 'L') length = Length::L, spec += *p++;
    char conversion = *p;
    if (!conversion) {
      out.append(percent);
      break;
    }
    cursor = p + 1;
    spec += conversion;
    const char* s = spec.c_str();
    auto emit = [&](auto value) {
      if (stars == 2) appendFormatted(out, s, starArgs[0], starArgs[1], value);
      else if (stars == 1) appendFormatted(out, s, starArgs[0], value);
      else appendFormatted(out, s, value);
    };
    switch (conversion) {
      case '%': out += '%'; break;
      case '@': {
        NSObject* object = va_arg(args, NSObject*);
        NSString* text = object ? object->description() : nullptr;
        out += text ? text->utf8() : "(null)";
        break;
      }
      case 'd': case 'i':
        switch (length) {
          case Length::l: emit(va_arg(args, long)); break;
          case Length::ll: emit(va_arg(args, long long)); break;
          case Length::j: emit(va_arg(args, intmax_t)); break;
          case Length::z: case Length::t: emit(va_arg(args, ptrdiff_t)); break;
          default: emit(va_arg(args, int)); break;
        }
        break;
      case 'u': case 'o': case 'x': case 'X':
        switch (length) {
          case Length::l: emit(va_arg(args, unsigned long)); break;
          case Length::ll: emit(va_arg(args, unsigned long long)); break;
          case Length::j: emit(va_arg(args, uintmax_t)); break;
          case Length::z: case Length::t: emit(va_arg(args, size_t)); break;
          default: emit(va_arg(args, unsigned int)); break;
        }
        break;
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        if (length == Length::L) emit(va_arg(args, long double));
        else emit(va_arg(args, double));
        break;
      case 'c': emit(va_arg(args, int)); break;
      case 'C': {  // one UTF-16 unit
        char16_t unit = static_cast<char16_t>(va_arg(args, int));
        appendUTF16(out, &unit, 1);
        break;
      }
      case 's': {
        const char* text = va_arg(args, const char*);
        if (text) emit(text);
        else out += "(null)";
        break;
      }
      case 'S': {  // NUL-terminated UTF-16
        const char16_t* text = va_arg(args, const char16_t*);
        if (!text) {
          out += "(null)";
          break;
        }
        size_t count = 0;
        while (text[count]) ++count;
        appendUTF16(out, text, count);
        break;
      }
      case 'p': emit(va_arg(args, void*)); break;
      default:  // unknown conversion: copied as written
        out += spec;
        break;
    }
  }
  va_end(args);
  return out;
}

}  // namespace zvk
