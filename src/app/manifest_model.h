#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The manifest held between reading an interchange and writing the flat files: header, bills of
// lading with their goods lines, each line's container shares and customs documents, and the
// containers. Plain data: every reader and writer sets the fields directly.
namespace app {

// An ordered list of owned items. Items keep their address until the list is emptied, so the
// mapping can hold the current bill, line and container while more are added.
template <typename Item>
class OwnedList {
public:
    OwnedList() = default;
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
    OwnedList(OwnedList&&) noexcept = default;
    OwnedList& operator=(OwnedList&&) noexcept = default;

    // Number of items.
    [[nodiscard]] int count() const { return int(m_items.size()); }

    // The item at position i, counted from 0; throws std::out_of_range outside 0 to count() - 1.
    [[nodiscard]] Item& get_item(int i) { return *m_items.at(std::size_t(i)); }
    [[nodiscard]] const Item& get_item(int i) const { return *m_items.at(std::size_t(i)); }

    // Destroys every item with everything it owns.
    void clear() { m_items.clear(); }

protected:
    Item& append()
    {
        m_items.push_back(std::make_unique<Item>());
        return *m_items.back();
    }

    std::vector<std::unique_ptr<Item>> m_items;
};

// A goods line's share in one container.
struct TLineaCont {
    QString contenedor; // the container's number, as TContenedor::numero
    double bultos = 0;  // packages of the line in that container
};

// A goods line's shares in containers.
class TLineasCont : public OwnedList<TLineaCont> {
public:
    // Appends an empty share and returns it.
    TLineaCont& add() { return append(); }

    // The last share of container Nro (exact comparison); when there is none, a new share with
    // that number and 0 packages, appended.
    TLineaCont& agrego_cont(const QString& Nro);
};

// A customs document associated with a goods line.
struct TLineaAso {
    QString numeroDua;
};

// The customs documents of a goods line.
class TLineasAso : public OwnedList<TLineaAso> {
public:
    // Appends an empty document and returns it.
    TLineaAso& add() { return append(); }

    // True when a document has numeroDua equal to num exactly; false for an empty list.
    [[nodiscard]] bool existe(const QString& num) const;
};

// One goods line of a bill.
struct TLinea {
    int numero = 0;
    double bultos = 0;
    QString tipo_bulto;
    QString medida_peso;
    double peso = 0;
    QString descripcion;
    QString marcas;
    QString Ncm; // tariff codes separated by ";"
    double Volumen = 0;
    TLineasCont Contenedores;
    TLineasAso Asociaciones;
    QString imo;
};

// The goods lines of a bill.
class TLineas : public OwnedList<TLinea> {
public:
    // Appends an empty line (numero 0, zero quantities) and returns it.
    TLinea& add() { return append(); }

    // The line at 1-based position i, appending empty lines first while there are fewer than i;
    // throws std::out_of_range for i below 1.
    TLinea& doy_linea(int i);
};

// One container of the manifest.
struct TContenedor {
    QString numero;
    QString tipo;
    QString cargado;
    QString unid_peso;
    double peso = 0;
    double tara = 0;
    QStringList precintos;
    QString condiciones;
    double temp_min = 0;
    double temp_max = 0;
    QString puertoOriginal;

    // Empties every field and the seals.
    void inicializo();
};

// The containers of the manifest.
class TContenedores : public OwnedList<TContenedor> {
public:
    // Appends an empty container and returns it.
    TContenedor& add() { return append(); }

    // The last container whose numero equals nro exactly, or nullptr; never creates one.
    [[nodiscard]] TContenedor* get_contenedor(const QString& nro);
};

// One bill of lading.
struct TConocimiento {
    QString numero;
    QString embarcador;
    QString notify;
    QString consignatario;
    QString embarque;
    QString destino;
    QString descarga;
    QString FormaPago;
    int Tipo_doc_Consig = 0;
    QString Nro_doc_Consig;
    int Tipo_doc_Shipper = 0;
    QString Nro_doc_Shipper;
    int Tipo_doc_Notify = 0;
    QString Nro_doc_Notify;
    TLineas Lineas;
    TLineas LineaAGR; // scratch lines of agrupar_lineas

    // Collapses Lineas into one line: sums, the first line's texts, one package type ("PKG" when
    // they differ), distinct four-character tariff headings and container shares merged per
    // container; the customs documents are dropped. Appends a scratch line to LineaAGR.
    void agrupar_lineas();
};

// The bills of lading.
class TConocimientos : public OwnedList<TConocimiento> {
public:
    // Appends an empty bill and returns it.
    TConocimiento& add() { return append(); }
};

// The manifest header.
class Tmanifiesto {
public:
    Tmanifiesto() = default;
    Tmanifiesto(const Tmanifiesto&) = delete;
    Tmanifiesto& operator=(const Tmanifiesto&) = delete;

    QString id;
    QString tipo;
    QString nombre;
    QString matricula;
    QString direccion;
    QString embarque;
    QString destino;
    QString descarga;
    QString ultimo;
    int bandera = 0;
    QString fecha;
    // The manifest's bills and containers live in the controller's own collections; these stay empty.
    TConocimientos Conocimientos;
    TContenedores Contenedores;
    QStringList errores;

    // Empties every field and collection.
    void inicializo();
};

} // namespace app
