#pragma once

// The look shared by every screen: sizes in rem (16 interface pixels, as the dialogs' widths
// are given), the colours, the Inter typeface and the application's style sheet.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "model/colour.h"

class QWidget;
class QLabel;

class QAbstractButton;

namespace murafel::ui {

constexpr int rem(double n) { return static_cast<int>(n * 16 + 0.5); }

namespace colour {
inline const QColor ink{0x17, 0x17, 0x1c};
inline const QColor muted{0x6b, 0x6b, 0x76};
inline const QColor paper{0xf6, 0xf5, 0xf2};
inline const QColor surface{0xff, 0xff, 0xff};
inline const QColor line{0xe3, 0xe1, 0xdb};
inline const QColor accent{0x5b, 0x3d, 0xf5};
inline const QColor danger{0xc9, 0x33, 0x33};
}  // namespace colour

// A project's colour as the interface paints it.
inline QColor qColour(const Colour& c) { return QColor(c.r(), c.g(), c.b(), c.a()); }

// The application font (Inter at the interface size) and the style sheet; the faces must be
// registered already (the render engine's font manager does that).
void applyStyle(const QString& interfaceFamily);

// The interface font at a weight (400, 500, 700 or 800).
QFont interfaceFont(int weight = 400, double pointScale = 1.0);

// Small helpers that set the properties the style sheet keys on.
QLabel* heading(const QString& text, QWidget* parent = nullptr, int level = 1);
QLabel* paragraph(const QString& text, QWidget* parent = nullptr);
QLabel* mutedText(const QString& text, QWidget* parent = nullptr);
void setKind(QWidget* widget, const char* kind);  // "primary", "danger", "ghost", "chip"
// A checkable button whose marked state is drawn in bold: room for its bold text from the start,
// so marking it never clips its label. Call once its text, icon and style are set.
void roomForBold(QAbstractButton* button);
// A button whose text changes among `texts` (play and pause, a percentage): as wide as the
// widest of them from the start, so nothing beside it moves when the text changes.
void roomForTexts(QAbstractButton* button, const QStringList& texts);
void setTone(QWidget* widget, const char* tone);  // "ok", "info", "warning", "danger"

// Every control carries its visible label (or its tooltip) as its accessible name.
void nameForAccessibility(QWidget* widget, const QString& name);

// A button that holds a layout of its own (a list row, a choice with an explanation) is as tall
// as what it holds.
void fitToContents(QWidget* button);

// "texto <code>.env</code>." written as rich text with the code set in monospace.
QString withCode(const QString& before, const QString& code, const QString& after);

}  // namespace murafel::ui
