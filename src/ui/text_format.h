// Language texts are printf formats ("%s正在安装，已完成%d%s", "剩余%02d分%02d秒"). They are filled
// here with a safe formatter: each %s, %d or %0Nd takes the next argument of its kind in order, a
// specifier without an argument left stays empty, "%%" is a percent sign, anything else is copied,
// and the result is cut to the buffer the text is meant for (its size includes the terminator).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

using TextArg = std::variant<std::u16string, int64_t>;

std::u16string FormatLanguageText(const std::u16string& format, const std::vector<TextArg>& args,
                                  size_t bufferSize);
