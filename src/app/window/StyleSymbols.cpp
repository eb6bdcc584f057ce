// The symbol images: the window's own SVG drawings, coloured and cached by name, colour and size.
#include "app/window/Style.hpp"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace hushmark::window::style {

namespace {

QString drawingOf(const std::string& name) {
    return QStringLiteral(":/symbols/") + QString::fromStdString(name) + QStringLiteral(".svg");
}

} // namespace

bool hasSymbol(const std::string& name) {
    return QFile::exists(drawingOf(name));
}

namespace {

// What a drawing covers at a size: drawn once in black, whatever colours it is asked for in.
const QImage& coverage(const std::string& name, int size, qreal ratio) {
    static QHash<QString, QImage> drawn;
    const QString key = QStringLiteral("%1|%2|%3").arg(QString::fromStdString(name)).arg(size).arg(ratio);
    if (auto found = drawn.constFind(key); found != drawn.constEnd()) return *found;
    QImage image(QSize(size, size) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer drawing(drawingOf(name));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (drawing.isValid()) drawing.render(&painter);
    painter.end();
    return *drawn.insert(key, image);
}

} // namespace

QIcon symbol(const std::string& name, QColor color, int size) {
    static QHash<QString, QPixmap> made;
    const qreal ratio = std::max<qreal>(1, qApp != nullptr ? qApp->devicePixelRatio() : 1);
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(QString::fromStdString(name))
                            .arg(color.rgba(), 0, 16)
                            .arg(size)
                            .arg(ratio);
    if (auto found = made.constFind(key); found != made.constEnd()) return QIcon(*found);
    // Every pixel the drawing covers takes the colour at its coverage.
    QImage image = coverage(name, size, ratio);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    made.insert(key, pixmap);
    return QIcon(pixmap);
}

} // namespace hushmark::window::style
