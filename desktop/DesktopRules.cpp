/*
 * Plain text and arithmetic with no shared state, so the title can be computed before the Qt
 * application object exists.
 */
#include "DesktopRules.h"

#include <QString>
#include <algorithm>

std::string ApplicationTitleFor(std::string_view executableFileName) {
    std::string_view name = executableFileName;
    if (const auto slash = name.find_last_of("\\/"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // Folders are already cut, so their dots do not count: "/opt/v1.2/Tool.x.exe" gives "Tool".
    if (const auto dot = name.find('.'); dot != std::string_view::npos)
        name = name.substr(0, dot);
    const QString title = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (title.isEmpty())
        return {};
    // The first character keeps its case; it may be a surrogate pair in UTF-16.
    const qsizetype first = title.at(0).isHighSurrogate() && title.size() > 1 ? 2 : 1;
    return (title.left(first) + title.mid(first).toLower()).toStdString();
}

std::string FailureText(std::string_view message) {
    std::string text(message);
    // Compared as unsigned, or bytes from 0x80 up could count as negative; "Done!" gets no full
    // stop, as '!' is 33 and '.' is 46.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

TPoint CentredOrigin(int screenWidth, int screenHeight, int width, int height) {
    return {std::max(0, (screenWidth - width) / 2), std::max(0, (screenHeight - height) / 2)};
}
