#pragma once
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSize>

namespace vm {

// The primary screen's place on the desktop; 800 × 600 where there is no screen.
inline QRect primaryScreenGeometry()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 800, 600);
}

// The primary screen's size; 800 × 600 where there is no screen.
inline QSize primaryScreenSize()
{
    return primaryScreenGeometry().size();
}

} // namespace vm
