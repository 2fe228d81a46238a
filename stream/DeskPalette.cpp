/*
 * Builds a palette from a few fixed colours, giving each role it sets a value for all three of
 * Qt's colour groups. Disabled lettering, tooltips aside, drops to the rim colour and disabled
 * buttons to the ground, so both recede. Roles not set here keep what a default QPalette gives
 * them.
 */
#include "stream/DeskPalette.h"

namespace {

// Written without an alpha byte: QColor's QRgb constructor ignores alpha and makes the colour
// opaque.
constexpr QRgb kGround = 0x24212A;
constexpr QRgb kWell = 0x141217;
constexpr QRgb kFace = 0x3D3640;
constexpr QRgb kCream = 0xEBD3AC;
constexpr QRgb kTitleCream = 0xFFE9C6;
// Status lines: quieter than the lettering, still well above 4.5:1 on the ground.
constexpr QRgb kSecondary = 0xBFAE95;
constexpr QRgb kRule = 0x4F4655;
constexpr QRgb kShadow = 0x0C0C10;
constexpr QRgb kAmber = 0xFFB32E;
constexpr QRgb kOnAmber = 0x1B1720;

}  // namespace

QPalette deskPalette() {
    QPalette palette;
    // Active and Inactive share a colour, so a window's colours stay the same when it loses focus.
    const auto set = [&palette](QPalette::ColorRole role, QRgb colour, QRgb disabled) {
        palette.setColor(QPalette::Active, role, QColor(colour));
        palette.setColor(QPalette::Inactive, role, QColor(colour));
        palette.setColor(QPalette::Disabled, role, QColor(disabled));
    };
    set(QPalette::Window, kGround, kGround);
    set(QPalette::WindowText, kCream, kDeskRim);
    set(QPalette::Base, kWell, kGround);
    set(QPalette::AlternateBase, kGround, kGround);
    set(QPalette::Text, kCream, kDeskRim);
    set(QPalette::PlaceholderText, kSecondary, kDeskRim);
    set(QPalette::Button, kFace, kGround);
    set(QPalette::ButtonText, kTitleCream, kDeskRim);
    set(QPalette::BrightText, kTitleCream, kDeskRim);
    set(QPalette::Light, kDeskRim, kRule);
    set(QPalette::Midlight, kRule, kRule);
    set(QPalette::Mid, kRule, kRule);
    set(QPalette::Dark, kShadow, kShadow);
    set(QPalette::Shadow, 0x000000, 0x000000);
    set(QPalette::Highlight, kAmber, kRule);
    set(QPalette::HighlightedText, kOnAmber, kDeskRim);
    set(QPalette::ToolTipBase, kWell, kWell);
    set(QPalette::ToolTipText, kCream, kCream);
    return palette;
}
