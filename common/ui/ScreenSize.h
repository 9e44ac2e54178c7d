#pragma once
#include <QGuiApplication>
#include <QScreen>
#include <QSize>

namespace vm {

// The primary screen's size; 800 × 600 where there is no screen.
inline QSize primaryScreenSize()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->size() : QSize(800, 600);
}

} // namespace vm
