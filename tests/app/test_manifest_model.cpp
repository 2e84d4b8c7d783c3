/*
 * Exercises the manifest model's list and text types directly: TLineas, TLineasCont, TContenedores
 * and TLineasAso as growable lists with by-number and by-key look-ups, and Text, TextList and
 * ModelArena for byte storage. Tests check that items keep their addresses and values while lists
 * grow, including when two lists or bills grow in turn. They check that moved-from lists are empty
 * and usable, and that texts of any size keep their bytes through copies, appends, slices and
 * replacements. Arena tests install a ModelArena through ModelArena::Use and bound how much it
 * reserves.
 */
#include "app/manifest_model.h"

#include "common/test_support.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace app;

TEST(ManifestModel, DoyLineaAppendsEmptyLinesUpToTheNumber)
{
    TLineas lines;
    TLinea& third = lines.doy_linea(3);
    EXPECT_EQ(lines.count(), 3);
    EXPECT_EQ(&third, &lines.get_item(2));
    for (int i = 0; i < 3; ++i) {
        const TLinea& line = lines.get_item(i);
        EXPECT_EQ(line.numero, 0);
        EXPECT_EQ(line.bultos, 0);
        EXPECT_EQ(line.peso, 0);
        EXPECT_EQ(line.Volumen, 0);
        EXPECT_EQ(line.Contenedores.count(), 0);
        EXPECT_EQ(line.Asociaciones.count(), 0);
    }
    third.numero = 3;
    lines.doy_linea(5);
    EXPECT_EQ(&lines.doy_linea(1), &lines.get_item(0));
    EXPECT_EQ(lines.count(), 5) << "an existing line is returned without appending";
    EXPECT_EQ(lines.get_item(2).numero, 3) << "lines keep their values and order as more are added";
    // Number 0 has no line, so doy_linea throws instead of appending; get_item past the end throws
    // too.
    EXPECT_THROW(lines.doy_linea(0), std::out_of_range);
    EXPECT_THROW((void)lines.get_item(5), std::out_of_range);
}

// Look-ups by key compare exact bytes and search so the later of two equal keys is returned. A key
// that differs only in case counts as new, and agrego_cont appends it with 0 packages.
TEST(ManifestModel, LookUpsCompareExactlyAndTheLastMatchWins)
{
    TLineasCont shares;
    shares.add().contenedor = QStringLiteral("ABCU-123456-7");
    shares.get_item(0).bultos = 10;
    shares.add().contenedor = QStringLiteral("XYZU-000001-2");
    shares.add().contenedor = QStringLiteral("ABCU-123456-7");
    // Index 2, not 0, holds the later of the two equal keys, and nothing is appended.
    EXPECT_EQ(&shares.agrego_cont(Text(QStringLiteral("ABCU-123456-7"))), &shares.get_item(2));
    EXPECT_EQ(shares.count(), 3);
    TLineaCont& added = shares.agrego_cont(Text(QStringLiteral("abcu-123456-7")));
    EXPECT_EQ(shares.count(), 4) << "case counts";
    EXPECT_EQ(added.contenedor, QStringLiteral("abcu-123456-7"));
    EXPECT_EQ(added.bultos, 0);

    TContenedores containers;
    // get_contenedor gives nullptr for an unknown key rather than adding one.
    EXPECT_EQ(containers.get_contenedor(Text(QStringLiteral("A"))), nullptr);
    containers.add().numero = QStringLiteral("A");
    containers.add().numero = QStringLiteral("A");
    EXPECT_EQ(containers.get_contenedor(Text(QStringLiteral("A"))), &containers.get_item(1));
    EXPECT_EQ(containers.get_contenedor(Text(QStringLiteral("A "))), nullptr) << "no trimming";
    EXPECT_EQ(containers.count(), 2);

    TLineasAso documents;
    // An empty list reports no documents, even for a null key.
    EXPECT_FALSE(documents.existe(Text(QString())));
    documents.add().numeroDua = QStringLiteral("D1");
    EXPECT_TRUE(documents.existe(Text(QStringLiteral("D1"))));
    EXPECT_FALSE(documents.existe(Text(QStringLiteral("d1"))));
}

TEST(ManifestModel, LinesOfBillsGrownInTurnKeepTheirValues)
{
    // Two bills growing in turn make each other's lines move: what a line holds, its shares and
    // documents included, goes with it.
    TLineas a;
    TLineas b;
    // 300 lines in each of two lists, added alternately; a's numero is i and b's is -i, so a line
    // that ended up with the wrong values would show.
    for (int i = 1; i <= 300; ++i) {
        for (TLineas* lines : {&a, &b}) {
            TLinea& line = lines->doy_linea(i);
            line.numero = lines == &a ? i : -i;
            line.Contenedores.add().bultos = i;
            line.Asociaciones.add().numeroDua = Text::view("D", 1);
        }
    }
    for (const TLineas* lines : {&a, &b}) {
        ASSERT_EQ(lines->count(), 300);
        for (int i = 1; i <= 300; ++i) {
            const TLinea& line = lines->get_item(i - 1);
            EXPECT_EQ(line.numero, lines == &a ? i : -i);
            ASSERT_EQ(line.Contenedores.count(), 1);
            EXPECT_EQ(line.Contenedores.get_item(0).bultos, i);
            EXPECT_TRUE(line.Asociaciones.existe(Text::view("D", 1)));
        }
    }
    // Moving hands over all 300 lines and leaves the source with none.
    TLineas moved(std::move(a));
    EXPECT_EQ(moved.count(), 300);
    EXPECT_EQ(a.count(), 0); // NOLINT(bugprone-use-after-move): a moved-from list is empty
    // After clear, doy_linea(2) appends two fresh lines, and the second has numero 0.
    moved.clear();
    EXPECT_EQ(moved.doy_linea(2).numero, 0) << "a list emptied takes new lines";
}

// Sizes from 1 to 65537 cross many growth steps. Each address recorded at add() must still match
// get_item afterwards, so growth never relocates items.
TEST(ManifestModel, ItemsKeepTheirAddressAndOrderWhileTheListGrows)
{
    for (const int size : {1, 2, 3, 4, 7, 8, 100, 1025, 65537}) {
        SCOPED_TRACE(size);
        TLineasCont shares;
        std::vector<const TLineaCont*> addresses;
        for (int i = 0; i < size; ++i) {
            TLineaCont& share = shares.add();
            share.bultos = i;
            addresses.push_back(&share);
        }
        ASSERT_EQ(shares.count(), size);
        for (int i = 0; i < size; ++i) {
            EXPECT_EQ(&shares.get_item(i), addresses[std::size_t(i)]) << i;
            EXPECT_EQ(shares.get_item(i).bultos, i) << i;
        }
        // Both past-the-end and negative indexes throw out_of_range.
        EXPECT_THROW((void)shares.get_item(size), std::out_of_range);
        EXPECT_THROW((void)shares.get_item(-1), std::out_of_range);

        TLineasCont moved(std::move(shares));
        EXPECT_EQ(moved.count(), size);
        EXPECT_EQ(shares.count(), 0); // NOLINT(bugprone-use-after-move): a moved-from list is empty
        EXPECT_EQ(&moved.get_item(size - 1), addresses.back()) << "moving keeps the items where they are";
        moved.clear();
        EXPECT_EQ(moved.count(), 0);
        EXPECT_EQ(moved.add().bultos, 0) << "a list emptied takes new items";
    }
}

// Both TextLists draw from one ModelArena. stretch sets how many appends one list makes before the
// other appends, so each list's stored run is broken at different lengths, up to 70000 items in
// one go.
TEST(ManifestModel, ListsGrownInTurnKeepTheirItemsWhereverTheirRunBreaks)
{
    // Two lists of one arena take items in stretches: each stretch of one breaks the other's run.
    struct Case {
        const char* name;
        int stretch; // items a list takes before the other takes its own
        int rounds;
    };
    const Case cases[] = {
        {"one item each in turn", 1, 40},
        {"a few items each in turn", 3, 20},
        {"long stretches in turn", 1000, 3},
        {"one stretch longer than a count beside an address holds", 70000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelArena arena;
        // Makes this arena the one Text and TextList allocate from for the rest of this case's
        // scope.
        const ModelArena::Use use(arena);
        TextList lists[2];
        std::vector<const Text*> addresses[2];
        for (int round = 0; round < c.rounds; ++round) {
            for (int l = 0; l < 2; ++l) {
                for (int i = 0; i < c.stretch; ++i) {
                    const int n = lists[l].count();
                    // Each item views the first n % 7 bytes of "abcdef", so sizes cycle from 0 to
                    // 6 and can be checked by index.
                    lists[l].append(Text::view("abcdef", n % 7));
                    addresses[l].push_back(&lists[l].at(n));
                }
            }
        }
        for (int l = 0; l < 2; ++l) {
            // Each list holds stretch × rounds items, for example 3 × 20 = 60.
            ASSERT_EQ(lists[l].size(), c.stretch * c.rounds);
            for (int i = 0; i < lists[l].size(); ++i) {
                ASSERT_EQ(&lists[l].at(i), addresses[l][std::size_t(i)]) << l << ' ' << i;
                ASSERT_EQ(lists[l].at(i).size(), i % 7) << l << ' ' << i;
            }
        }
    }
}

// For each size, a view shares the caller's bytes and a Text built from QByteArrayView copies
// them. Appends and replace produce new bytes without touching the text they started from, and
// sliced(size, 3) picks the three appended bytes.
TEST(ManifestModel, TextsOfAnySizeKeepTheirBytes)
{
    // Sizes around those where a text's size stops fitting beside its address.
    for (const qsizetype size : {0, 1, 61439, 61440, 61441, 65534, 65535, 65536, 200000}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, 'a');
        // The last byte becomes 'z' so that contains('z') shows the whole range is visible; size 0
        // has no byte to mark.
        if (size > 0)
            bytes[size - 1] = 'z';
        const Text viewed = Text::view(bytes.constData(), bytes.size());
        EXPECT_FALSE(viewed.isNull());
        EXPECT_EQ(viewed.size(), size);
        EXPECT_EQ(viewed.data(), bytes.constData());
        EXPECT_EQ(viewed.contains('z'), size > 0);

        const Text copy{QByteArrayView(bytes)};
        EXPECT_EQ(copy, viewed);
        EXPECT_NE(copy.data(), bytes.constData());

        // grown starts as a copy of copy; appending "bc" then "d" adds 3 bytes.
        Text grown = copy;
        grown.append(Text::view("bc", 2)).append(Text::view("d", 1));
        EXPECT_EQ(grown.size(), size + 3);
        EXPECT_EQ(grown.bytes(), bytes + "bcd");
        EXPECT_EQ(copy.bytes(), bytes) << "appending leaves the text it started from alone";

        const Text tail = grown.sliced(size, 3);
        EXPECT_EQ(tail.bytes(), QByteArrayView("bcd"));
        Text changed = grown;
        // replace calls chain. Afterwards no 'a' remains, which holds for size 0 too, since the
        // appended "bcd" has none.
        changed.replace('a', 'x').replace('z', 'y');
        EXPECT_EQ(changed.size(), size + 3);
        EXPECT_EQ(changed.contains('a'), false);
        EXPECT_EQ(grown.bytes(), bytes + "bcd") << "replacing writes new bytes";
    }
    EXPECT_TRUE(Text().isNull());
    EXPECT_TRUE(Text().isEmpty());
}

TEST(ManifestModel, ADescriptionOfManyAppendsCostsAboutItsSize)
{
    // A goods line followed by thousands of description pieces: each append takes about the piece's
    // bytes, whether the description grows alone, with other texts made between its appends, or in
    // turn with another. A copy taken on the way keeps its bytes and can grow on its own.
    const QByteArray piece("GOODS DESCRIPTION PIECE 27B");
    constexpr int kAppends = 20000;
    constexpr int kCopyAt = 7000;
    enum class Between { Nothing, OtherTexts, AnotherDescription };
    for (const Between between : {Between::Nothing, Between::OtherTexts, Between::AnotherDescription}) {
        SCOPED_TRACE(int(between));
        ModelArena arena;
        const ModelArena::Use use(arena);
        Text descriptions[2];
        Text copy;
        // With two descriptions, each round appends to both, so the loop steps by 2 and each
        // description gets kAppends / 2 = 10000 pieces.
        const int count = between == Between::AnotherDescription ? 2 : 1;
        // With the 27-byte piece: 4 × 20000 × 27 + 2 × 2^20 = 2160000 + 2097152 = 4257152 bytes.
        // The arena's reserved size is checked against this after every round, so growth must stay
        // near linear in the bytes appended.
        const std::size_t bound = 4 * std::size_t(kAppends) * std::size_t(piece.size()) + 2 * (std::size_t(1) << 20);
        for (int i = 0; i < kAppends; i += count) {
            for (int d = 0; d < count; ++d)
                descriptions[d].append(Text::view(piece.constData(), piece.size()));
            // A one-byte text is made and dropped between appends, so something else is allocated
            // from the arena between the description's appends.
            if (between == Between::OtherTexts)
                (void)Text(QByteArrayView("x"));
            // The copy is taken at i = 7000. With one description it holds pieces appended at i =
            // 0..7000, that is 7001. With two, it holds 7000 / 2 + 1 = 3501. Only the copy then
            // gets "!".
            if (i == kCopyAt) {
                copy = descriptions[0];
                copy.append(Text::view("!", 1));
            }
            ASSERT_LE(arena.reserved(), bound) << "after " << i << " appends";
        }
        for (int d = 0; d < count; ++d)
            EXPECT_EQ(descriptions[d].bytes(), piece.repeated(kAppends / count)) << d;
        EXPECT_EQ(copy.bytes(), piece.repeated(kCopyAt / count + 1) + "!");
    }
}

// first.reset() destroys the first arena before the copy is read. The final check therefore needs
// every byte of the appended copy to sit in the second arena.
TEST(ManifestModel, AppendingToACopyFromAnotherArenaWritesIntoTheArenaInUse)
{
    // A description grown into room of its own in one model's arena, copied while another arena
    // is in use and appended to there: the result must outlive the first model.
    const QByteArray piece("GOODS DESCRIPTION PIECE 27B");
    // Held through unique_ptr so it can be destroyed in the middle of the test.
    auto first = std::make_unique<ModelArena>();
    Text description;
    {
        const ModelArena::Use use(*first);
        for (int i = 0; i < 20; ++i) {
            description.append(Text::view(piece.constData(), piece.size()));
            (void)Text(QByteArrayView("x")); // something made between the appends
        }
    }
    ModelArena second;
    const ModelArena::Use use(second);
    Text copy = description;
    copy.append(Text::view("!", 1));
    first.reset();
    EXPECT_EQ(copy.bytes(), piece.repeated(20) + "!");
}

// A new container has empty texts, zero peso and tara, and no precintos; inicializo returns a
// filled container to that state.
TEST(ManifestModel, ANewContainerIsEmpty)
{
    TContenedores containers;
    TContenedor& container = containers.add();
    EXPECT_TRUE(container.numero.isEmpty() && container.tipo.isEmpty() && container.cargado.isEmpty() &&
                container.unid_peso.isEmpty());
    EXPECT_EQ(container.peso, 0);
    EXPECT_EQ(container.tara, 0);
    EXPECT_TRUE(container.precintos.isEmpty());

    container.numero = QStringLiteral("X");
    container.tara = 3;
    container.precintos.append(Text(u"S1"));
    container.inicializo();
    EXPECT_TRUE(container.numero.isEmpty());
    EXPECT_EQ(container.tara, 0);
    EXPECT_TRUE(container.precintos.isEmpty());
}

} // namespace
