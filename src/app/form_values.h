#pragma once

#include <QString>

namespace app {

// What the window's controls hold: the window writes them before each step and shows them after it,
// the save reads the header values and the grouping flag from them.
struct FormValues {
    QString archivo;           // input file path, as typed or chosen
    int tipo = -1;             // type list: -1 nothing selected, 0 "IMPORTACION", 1 "EXPORTACION"
    QString nro_ciep;          // "Nro Ciep:"
    QString nombre;            // vessel name
    QString embarque;          // port of loading (upper case)
    QString descarga;          // port of discharge (upper case)
    QString ultimo;            // last port (upper case)
    QString dep_destino;       // "Dep. Destino:"
    bool agrupar = false;      // "Agrupar lineas"
    bool manifVisible = false; // the group box "Datos del Manifiesto"
};

} // namespace app
