/*
 * Searches and resets over the manifest model's lists. Searches compare texts exactly; the
 * container and share searches run from the end, so the most recent match is found.
 */
#include "app/manifest_model.h"

#include <stdexcept>

namespace app {

TLineaCont& TLineasCont::agrego_cont(const Text& Nro)
{
    for (int i = count(); i-- > 0;) {
        if (itemAt(i).contenedor == Nro)
            return itemAt(i);
    }
    TLineaCont& share = add();
    share.contenedor = Nro;
    share.bultos = 0;
    return share;
}

bool TLineasAso::existe(const Text& num) const
{
    for (int i = 0; i < count(); ++i) {
        if (itemAt(i).numeroDua == num)
            return true;
    }
    return false;
}

TLinea& TLineas::doy_linea(int i)
{
    if (i < 1)
        throw std::out_of_range("doy_linea: line number below 1");
    while (count() < i)
        add();
    return get_item(i - 1);
}

void TContenedor::inicializo()
{
    numero.clear();
    tipo.clear();
    cargado.clear();
    unid_peso.clear();
    peso = 0;
    tara = 0;
    precintos.clear();
    condiciones.clear();
    temp_min = 0;
    temp_max = 0;
    puertoOriginal.clear();
}

TContenedor* TContenedores::get_contenedor(const Text& nro)
{
    for (int i = count(); i-- > 0;) {
        if (itemAt(i).numero == nro)
            return &itemAt(i);
    }
    return nullptr;
}

void Tmanifiesto::inicializo()
{
    for (QString* text : {&id, &tipo, &nombre, &matricula, &direccion, &embarque, &destino, &descarga, &ultimo, &fecha})
        text->clear();
    bandera = 0;
    // Clearing frees nothing: the items stay in the model's arena until it is released.
    Conocimientos.clear();
    Contenedores.clear();
    errores.clear();
}

} // namespace app
