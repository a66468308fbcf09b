#pragma once

#include <QApplication>
#include <QWidget>

#include "TestSupport.h"

// A picture of a widget as shown, into the run's gallery.
inline void Picture(QWidget* w, const char* name) {
    QApplication::processEvents();
    w->grab().save(QString::fromStdString(postest::GalleryDir() + "/" + name));
}
