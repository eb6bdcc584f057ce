#include "app/window/pages/Pages.hpp"

#include "app/window/Style.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace hushmark::window {

QWidget* makePage(const Page& page, AppModel&, QWidget* parent) {
    auto* view = new QLabel(style::text(page.title()), parent);
    view->setAlignment(Qt::AlignCenter);
    view->setFont(style::title());
    return view;
}

QDialog* makeWelcomeSheet(AppModel& model, QWidget* parent) {
    auto* sheet = new QDialog(parent);
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel(QStringLiteral("Take Apple Intelligence off your Mac"), sheet));
    QObject::connect(sheet, &QDialog::finished, sheet, [&model] { model.closeWelcome(); });
    return sheet;
}

} // namespace hushmark::window
