#pragma once

#include <string>
#include <string_view>

// Win32 at the edge: wide (UTF-16) text for every W call, UTF-8 everywhere else.
namespace melkora::platform::windows {

// UTF-8 to UTF-16; bytes that are not valid UTF-8 become U+FFFD.
std::wstring largo(std::string_view utf8);
// UTF-16 to UTF-8; lone surrogates become U+FFFD.
std::string utf8(std::wstring_view largo);

}  // namespace melkora::platform::windows
