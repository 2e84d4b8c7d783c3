/*
 * Tests for the message box helpers, with RecordingBoxes capturing what would be shown.
 * error_sistema should give one system-error entry whose lines are labelled form, description,
 * optional error and other data. mensaje_error should give one plain error entry holding its text
 * unchanged.
 */
#include "support/message_boxes.h"

#include "common/test_support.h"

namespace {

using testing_support::RecordingBoxes;

TEST(ErrorSistema, ListsWhereWhatErrorAndOtherData) {
    struct Case {
        const char* name;
        QString form;
        QString description;
        std::optional<QString> error;
        QString other;
        QStringList expected;
    };
    // The error line appears whenever an error text is given, even an empty one, and is left out
    // only for nullopt. A blank line always comes before Otros Datos, and the other data is split
    // at CRLF, LF and a lone CR into lines of their own.
    const Case cases[] = {
        {"without an exception: four lines",
         QStringLiteral("VelQuery"),
         QStringLiteral("Falta el where en la consulta"),
         std::nullopt,
         QStringLiteral("DELETE FROM T"),
         {QStringLiteral("Formulario: VelQuery"), QString::fromUtf8("Descripción: Falta el where en la consulta"),
          QString(), QStringLiteral("Otros Datos: DELETE FROM T")}},
        {"with an exception: the error line third",
         QStringLiteral("VelQuery"),
         QStringLiteral("Error al obtener el MAX"),
         QStringLiteral("table missing"),
         QStringLiteral("SELECT MAX(ID) FROM T"),
         {QStringLiteral("Formulario: VelQuery"), QString::fromUtf8("Descripción: Error al obtener el MAX"),
          QStringLiteral("Error: table missing"), QString(), QStringLiteral("Otros Datos: SELECT MAX(ID) FROM T")}},
        {"empty texts keep every label",
         QString(),
         QString(),
         QString(),
         QString(),
         {QStringLiteral("Formulario: "), QString::fromUtf8("Descripción: "), QStringLiteral("Error: "), QString(),
          QStringLiteral("Otros Datos: ")}},
        {"line breaks make several lines",
         QStringLiteral("F"),
         QStringLiteral("D"),
         std::nullopt,
         QStringLiteral("SELECT *\r\nFROM T\nWHERE 1\rAND 2"),
         {QStringLiteral("Formulario: F"), QString::fromUtf8("Descripción: D"), QString(),
          QStringLiteral("Otros Datos: SELECT *"), QStringLiteral("FROM T"), QStringLiteral("WHERE 1"),
          QStringLiteral("AND 2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingBoxes boxes;
        error_sistema(c.form, c.description, c.error, c.other);
        // Exactly one system-error entry is expected per call, and nothing in the plain error
        // list.
        ASSERT_EQ(boxes.systemErrors.size(), 1);
        EXPECT_EQ(boxes.systemErrors[0], c.expected);
        EXPECT_TRUE(boxes.errors.isEmpty());
    }
}

TEST(MensajeError, ShowsTheTextInOneErrorBox) {
    RecordingBoxes boxes;
    mensaje_error(QStringLiteral("Archivo EDI no existe"));
    EXPECT_EQ(boxes.errors, QStringList{QStringLiteral("Archivo EDI no existe")});
    EXPECT_TRUE(boxes.systemErrors.isEmpty());
}

} // namespace
