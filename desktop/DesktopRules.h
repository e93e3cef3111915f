#pragma once
// The desktop layer's rules as pure functions: the application title, the failure box's text
// and the centring of a window on the screen.

#include <string>
#include <string_view>

// The title of an executable with this full file name: the part after the last folder
// separator ("\" or "/"), cut before its first ".", with every letter after the first
// character turned to lower case (UTF-8 aware: "ÉCOLE.exe" gives "École").
std::string ApplicationTitleFor(std::string_view executableFileName);

// The text of the failure box for an exception message: one "." is appended when the message
// is not empty and the code of its last byte is above that of "." (so a UTF-8 multi-byte last
// character always gets one).
std::string FailureText(std::string_view message);

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Top left corner of a window of outer size width x height centred on a screen of the given
// size: each half of the difference, truncated, and 0 where the window is the larger.
TPoint CentredOrigin(int screenWidth, int screenHeight, int width, int height);
