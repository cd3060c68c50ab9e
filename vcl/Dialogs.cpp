#include "vcl/Dialogs.h"

#include "vcl/Controls.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include <vector>

namespace {

struct FilterEntry {
    QString description;
    QString pattern;
};

std::vector<FilterEntry> FilterEntries(const std::string& filter) {
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    std::vector<FilterEntry> entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.push_back({parts[i], parts[i + 1]});
    return entries;
}

// The toolkit's form: the descriptions, each naming its pattern in brackets.
QString NameFilters(const std::vector<FilterEntry>& entries) {
    QStringList names;
    for (const FilterEntry& entry : entries)
        names << (entry.description.contains(QLatin1Char('('))
                      ? entry.description
                      : entry.description + " (" + entry.pattern + ")");
    return names.join(QStringLiteral(";;"));
}

QString StartPath(const TOpenDialog& dialog) {
    const QString folder = ToQString(dialog.InitialDir);
    return dialog.FileName.empty() ? folder : QDir(folder).filePath(ToQString(dialog.FileName));
}

QWidget* OwnerWidget(TWinControl* owner) {
    return owner != nullptr ? owner->Widget() : nullptr;
}

} // namespace

bool TOpenDialog::Execute() {
    const QString file =
        QFileDialog::getOpenFileName(OwnerWidget(owner_), ToQString(Title), StartPath(*this),
                                     NameFilters(FilterEntries(Filter)));
    if (file.isEmpty())
        return false;
    FileName = FromQString(file);
    return true;
}

bool TSaveDialog::Execute() {
    const std::vector<FilterEntry> entries = FilterEntries(Filter);
    const QString names = NameFilters(entries);
    QFileDialog dialog(OwnerWidget(owner_), ToQString(Title), StartPath(*this), names);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString defaultSuffix = ToQString(DefaultExt);
    dialog.setDefaultSuffix(defaultSuffix);
    const QStringList shown = names.split(QStringLiteral(";;"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, &entries, shown, defaultSuffix](const QString& chosen) {
                         QString suffix = defaultSuffix;
                         const qsizetype index = shown.indexOf(chosen);
                         if (index >= 0 && entries[index].pattern.startsWith(QStringLiteral("*.")))
                             suffix = entries[index].pattern.mid(2);
                         if (suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char(';')))
                             suffix = defaultSuffix;
                         dialog.setDefaultSuffix(suffix);
                     });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = FromQString(dialog.selectedFiles().front());
    return true;
}
