/*
 * Runs the platform's open-file dialog for one existing file, converting between the interface's
 * filter numbers counted from 1 and Qt's filter strings.
 */
#include "app/gui/open_file_dialog.h"

#include <QFileDialog>

namespace gui {

std::optional<OpenFileChoice> QtOpenFileDialog::choose(QWidget* parent, const QString& initialFolder,
                                                       const QStringList& filters, int selectedFilter)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters);
    if (!initialFolder.isEmpty())
        dialog.setDirectory(initialFolder);
    // With three filters, selectedFilter 2 picks index 1; 0 or any number out of range falls back
    // to the first filter.
    const int index = selectedFilter >= 1 && selectedFilter <= filters.size() ? selectedFilter - 1 : 0;
    dialog.selectNameFilter(filters.value(index));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    OpenFileChoice choice;
    choice.path = dialog.selectedFiles().constFirst();
    // indexOf gives -1 when the chosen filter is not in the list, so the number becomes 0 and is
    // raised to 1.
    choice.filterNumber = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (choice.filterNumber < 1)
        choice.filterNumber = 1;
    return choice;
}

} // namespace gui
