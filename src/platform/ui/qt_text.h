#pragma once
// The one conversion between the engine's UTF-8 std::string and Qt's QString, for forms and widgets.
#include <QString>
#include <string>
#include <string_view>

namespace ui {

// UTF-8 text as a QString.
inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
// A QString as UTF-8 text.
inline std::string ToStd(const QString& text) { return text.toStdString(); }

}  // namespace ui
