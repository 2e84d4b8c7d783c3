// Writes a valid CUSCAR interchange of any size, one segment per line, for the benchmark and for
// anyone who needs a large realistic input. The same seed and size always give the same bytes,
// on any machine and compiler: the random numbers come from our own generator, not from <random>
// distributions, whose results differ between standard libraries.
//
//   cuscar_gen (--mb N | --bills N) [--seed S] [--bills-per-message N] [--crlf] --out PATH|-
//
// The content exercises every segment the converter maps: ports with each qualifier, the three
// kinds of parties, goods lines with descriptions, marks, weights, volumes, tariff headings and
// dangerous goods, containers with weights, tare and seals, container shares (some of them into
// a container declared by the bill before, as consolidated cargo does) and customs documents.
// Quantities use a decimal point or a decimal comma at random.

#include "command_line.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// splitmix64: tiny, fast and identical everywhere.
class Rng {
public:
    // The state starts at the seed, so the same seed always yields the same sequence of numbers on
    // any platform.
    explicit Rng(std::uint64_t seed) : m_state(seed) {}

    // Each call advances the state by a fixed step and mixes the result with shifts and
    // multiplications, all in 64-bit unsigned arithmetic, so overflow wraps the same way
    // everywhere.
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in [0, n); n above 0.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    // A number in [lo, hi].
    std::uint32_t between(std::uint32_t lo, std::uint32_t hi) { return lo + below(hi - lo + 1); }
    // True for p of the 100 equally likely values of below(100): percent(15) holds when the draw
    // is 0 to 14, and percent(0) never holds.
    bool percent(std::uint32_t p) { return below(100) < p; }
    // Picks one element of a fixed-size array by index below(N), so every element is equally
    // likely. Listing a value twice, as kDestinationQualifiers does with "7", doubles its chance.
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items)
    {
        // N is a compile-time size above 0 for every array here, which meets below's precondition.
        return items[below(N)];
    }

private:
    std::uint64_t m_state;
};

// The ports used for every LOC segment. The two-letter prefix of a code also serves as the origin
// country in the marks text.
constexpr std::array<std::string_view, 16> kPorts = {"ARBUE", "UYMVD", "BRSSZ", "BRRIG", "CLSAI", "PECLL",
                                                    "CNSHA", "CNNGB", "SGSIN", "ESVLC", "ESALG", "DEHAM",
                                                    "NLRTM", "BEANR", "USNYC", "ITGOA"};
constexpr std::array<std::string_view, 8> kPackageTypes = {"CT", "PK", "BX", "PL", "BG", "DR", "CS", "RO"};
constexpr std::array<std::string_view, 7> kContainerTypes = {"22G1", "45G1", "42G1", "22R1", "45R1", "22T6", "L5G1"};
constexpr std::array<std::string_view, 8> kOwners = {"MSCU", "MAEU", "CMAU", "HLXU", "TGHU", "SUDU", "TCLU", "GESU"};
constexpr std::array<std::string_view, 12> kNames = {"ACME", "TRANSPORTES", "IMPORTADORA", "LOGISTICA", "DEL SUR",
                                                     "GLOBAL", "FRIGORIFICO", "QUIMICA", "TEXTIL", "AGRO",
                                                     "NAVIERA", "COMERCIAL"};
constexpr std::array<std::string_view, 6> kSuffixes = {"SA", "SRL", "LTDA", "GMBH", "CO LTD", "SPA"};
constexpr std::array<std::string_view, 16> kGoods = {"AUTO PARTS", "FROZEN BEEF", "WINE IN BOTTLES",
                                                     "POLYETHYLENE RESIN", "COTTON YARN", "MACHINERY SPARE PARTS",
                                                     "HOUSEHOLD APPLIANCES", "TYRES", "PAPER ROLLS", "STEEL COILS",
                                                     "FRESH APPLES", "SOYBEAN MEAL", "CERAMIC TILES",
                                                     "ELECTRONIC COMPONENTS", "FURNITURE", "CHEMICALS NOS"};
constexpr std::array<std::string_view, 6> kImo = {"3", "8", "9", "2.1", "6.1", "4.1"};
constexpr std::array<std::string_view, 6> kPartyQualifiers = {"CN", "ST", "CZ", "SF", "N1", "NI"};
// "7" appears twice, so it is chosen for half of the bills' destination LOC segments, while "8"
// and "60" each get a quarter.
constexpr std::array<std::string_view, 4> kDestinationQualifiers = {"7", "8", "60", "7"};

// The command line's values. A megabyte target of 0 means the bill count decides the size, and the
// reverse; parseOptions rejects both being set or both being unset.
struct Options {
    double megabytes = 0;
    long bills = 0;
    std::uint64_t seed = 1;
    // Bills per UNH…UNT message. The interchange starts a new message after this many bills.
    long billsPerMessage = 1000;
    bool crlf = false;
    std::string out;
};

const bench::Usage kUsage{"cuscar_gen", "(--mb N | --bills N) [--seed S] [--bills-per-message N] [--crlf] --out PATH|-"};

[[noreturn]] void usage(const char* why) { kUsage.fail(why); }

// Options may repeat, and the last value given wins. "--out" and "-o" share one handler, so either
// sets the same path.
Options parseOptions(int argc, char** argv)
{
    Options options;
    const auto out = [&](const char* v) { options.out = v; };
    bench::parseCommandLine(
        argc, argv,
        {{"--mb", true, [&](const char* v) { options.megabytes = std::atof(v); }},
         {"--bills", true, [&](const char* v) { options.bills = std::atol(v); }},
         {"--seed", true, [&](const char* v) { options.seed = std::strtoull(v, nullptr, 10); }},
         {"--bills-per-message", true, [&](const char* v) { options.billsPerMessage = std::atol(v); }},
         {"--crlf", false, [&](const char*) { options.crlf = true; }},
         {"--out", true, out},
         {"-o", true, out}},
        kUsage);
    // The comparison is true when both are positive or neither is, so exactly one of the two
    // targets must be given.
    if ((options.megabytes > 0) == (options.bills > 0))
        usage("give exactly one of --mb and --bills, above 0");
    if (options.billsPerMessage < 1)
        usage("--bills-per-message must be 1 or more");
    if (options.out.empty())
        usage("--out is required");
    return options;
}

// Check digit of a container number (owner code, serial): what a real number carries, so the
// numbers look right to anyone who checks them.
char containerCheckDigit(std::string_view ownerAndSerial)
{
    // The check digit sums each character's value times a weight that doubles per position (1, 2,
    // 4, …). It then reduces the sum modulo 11 and maps a remainder of 10 to the digit 0.
    long sum = 0;
    long weight = 1;
    for (const char c : ownerAndSerial) {
        int value = 0;
        if (c >= '0' && c <= '9') {
            value = c - '0';
        } else {
            // Letters count from 10 and skip the multiples of 11: A=10, B=12 ... K=21, L=23 ...
            value = 10;
            // Walks from 'A' up to the letter and adds 2 instead of 1 whenever the next value
            // would be a multiple of 11. For 'B', 10 becomes 12 because 11 is skipped. For a digit
            // 5 in the fourth position, the weight is 8, which adds 40.
            for (char letter = 'A'; letter < c; ++letter)
                value += (value + 1) % 11 == 0 ? 2 : 1;
        }
        sum += value * weight;
        weight *= 2;
    }
    // A sum of 54 gives 54 % 11 = 10, and 10 % 10 = 0, so the digit is '0'.
    return static_cast<char>('0' + (sum % 11) % 10);
}

class Generator {
public:
    // Keeps a reference to options, so the Options passed in must outlive the generator. The
    // reserve means a segment that crosses the flush threshold seldom regrows the buffer, provided
    // it is under 4096 bytes.
    Generator(const Options& options, std::FILE* out) : m_options(options), m_out(out), m_rng(options.seed)
    {
        m_buffer.reserve(kFlushAt + 4096);
    }

    void run()
    {
        // With --mb 2 the target is 2097152 bytes. The value is unused when --bills is given.
        const std::uint64_t targetBytes = static_cast<std::uint64_t>(m_options.megabytes * 1024.0 * 1024.0);
        m_interchangeRef = "IC" + number(m_rng.between(100000, 999999));
        segment("UNA:+.? '");
        segment("UNB+UNOC:3+SENDERLINE:ZZZ+ADUANA:ZZZ+261212:1405+" + m_interchangeRef + "'");
        // Counts the bills written so far. It is also the number that the next bill's message
        // check and writeBill read.
        long bill = 0;
        for (;;) {
            // In size mode the test runs before each bill, so the file overshoots the target by up
            // to one bill plus the closing segments. The bill == 0 clause guarantees at least one
            // bill even for a tiny target.
            const bool more = m_options.bills > 0 ? bill < m_options.bills
                                                  : m_written + m_buffer.size() < targetBytes || bill == 0;
            if (!more)
                break;
            // Tested on the count before the increment. With 1000 per message, bills 1 to 1000
            // fill message 1, and the test at count 1000 closes it and opens message 2 for bill
            // 1001.
            if (bill % m_options.billsPerMessage == 0) {
                if (bill > 0)
                    endMessage();
                beginMessage();
            }
            writeBill(++bill);
        }
        // Closes the last message. UNZ then carries the message count, which beginMessage kept.
        endMessage();
        segment("UNZ+" + number(m_messages) + "+" + m_interchangeRef + "'");
        flush();
        std::fprintf(stderr,
                     "cuscar_gen: %llu bytes, %ld messages, %ld bills, %ld goods lines, %ld containers, "
                     "%ld segments\n",
                     static_cast<unsigned long long>(m_written), m_messages, bill, m_goodsLines, m_containers,
                     m_segments);
    }

private:
    // The buffer is written out once it reaches 1 MiB, so large outputs never sit wholly in
    // memory.
    static constexpr std::size_t kFlushAt = 1 << 20;

    static std::string number(std::uint64_t n) { return std::to_string(n); }

    // Zero-fills on the left up to width but never truncates: padded(7, 3) is "007", and
    // padded(1234567, 6) stays 7 digits.
    static std::string padded(std::uint64_t n, int width)
    {
        std::string text = std::to_string(n);
        if (static_cast<int>(text.size()) < width)
            text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
        return text;
    }

    // A quantity with up to `decimals` decimals, written with a point or (sometimes) a comma.
    std::string quantity(std::uint32_t whole, int decimals, std::uint32_t commaPercent)
    {
        std::string text = number(whole);
        // Decimals appear on 60 percent of quantities. For whole 1234 with 3 decimals and a draw
        // of 7, the result is "1234.007", or "1234,007" when the comma is chosen.
        if (decimals > 0 && m_rng.percent(60)) {
            std::uint32_t scale = 1;
            for (int i = 0; i < decimals; ++i)
                scale *= 10;
            text += m_rng.percent(commaPercent) ? ',' : '.';
            text += padded(m_rng.below(scale), decimals);
        }
        return text;
    }

    std::string partyName()
    {
        std::string name(m_rng.pick(kNames));
        name += ' ';
        name += m_rng.pick(kNames);
        name += ' ';
        name += m_rng.pick(kSuffixes);
        return name;
    }

    std::string containerNumber()
    {
        // Owner code, 6-digit serial, then the check digit computed over those 10 characters.
        std::string number(m_rng.pick(kOwners));
        number += padded(m_rng.below(1000000), 6);
        number += containerCheckDigit(number);
        return number;
    }

    // Every segment passes through here, so both the file's segment total and the current
    // message's count for UNT stay exact. The line ending is LF unless --crlf is given.
    void segment(std::string_view text)
    {
        m_buffer += text;
        m_buffer += m_options.crlf ? "\r\n" : "\n";
        ++m_segments;
        ++m_inMessage;
        if (m_buffer.size() >= kFlushAt)
            flush();
    }

    void flush()
    {
        // A short write ends the process with status 1 instead of leaving a truncated interchange
        // unnoticed.
        if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out) != m_buffer.size()) {
            std::perror("cuscar_gen: write");
            std::exit(1);
        }
        // Counts bytes handed to the stream, which run compares against the size target.
        m_written += m_buffer.size();
        m_buffer.clear();
    }

    void beginMessage()
    {
        // Resetting the count before UNH is written makes UNH the message's first counted segment.
        ++m_messages;
        m_inMessage = 0;
        m_messageRef = "M" + padded(static_cast<std::uint64_t>(m_messages), 6);
        const std::string voyage = "V" + padded(m_rng.below(1000), 3) + "S";
        segment("UNH+" + m_messageRef + "+CUSCAR:D:95B:UN'");
        segment("BGM+85+MAN" + padded(m_rng.below(100000000), 8) + "+9'");
        // The day is drawn from 1 to 28, so every month has it.
        const std::string date = "202612" + padded(m_rng.between(1, 28), 2) + padded(m_rng.below(24), 2) + "00";
        segment("DTM+137:" + date + ":203'");
        if (m_rng.percent(50))
            segment("DTM+132:" + date + ":203'");
        segment("TDT+20+" + voyage + "+1++" + std::string(m_rng.pick(kOwners)) + ":172:20+++" +
                number(m_rng.between(9000000, 9999999)) + ":146:11:" + std::string(m_rng.pick(kNames)) + " " +
                std::string(m_rng.pick(kNames)) + "'");
        segment("LOC+9+" + std::string(m_rng.pick(kPorts)) + "'");
        segment("LOC+11+" + std::string(m_rng.pick(kPorts)) + "'");
        segment("LOC+12+" + std::string(m_rng.pick(kPorts)) + "'");
        // Containers already declared in this message, for consolidated cargo of a later bill.
        m_messageContainers.clear();
    }

    void endMessage()
    {
        // The count covers UNH through the last bill's segments. UNT is not yet written, so one is
        // added for it.
        const long count = m_inMessage + 1; // UNH to UNT, both included
        segment("UNT+" + number(static_cast<std::uint64_t>(count)) + "+" + m_messageRef + "'");
    }

    void writeBill(long bill)
    {
        // "BL", two random digits, then the bill counter padded to 8 digits. substr(4) later drops
        // the first four characters and leaves just the counter for the marks.
        const std::string billNumber = "BL" + padded(static_cast<std::uint64_t>(m_rng.between(10, 99)), 2) +
                                       padded(static_cast<std::uint64_t>(bill), 8);
        // The bill's position within its message: with 1000 per message, bill 1001 is number 1.
        const long inMessage = (bill - 1) % m_options.billsPerMessage + 1;
        segment("CNI+" + number(static_cast<std::uint64_t>(inMessage)) + "+" + billNumber + "'");
        segment("RFF+BM:" + billNumber + "'");
        segment("LOC+9+" + std::string(m_rng.pick(kPorts)) + "'");
        if (m_rng.percent(15))
            segment("LOC+76+" + std::string(m_rng.pick(kPorts)) + "'");
        segment("LOC+" + std::string(m_rng.pick(kDestinationQualifiers)) + "+" + std::string(m_rng.pick(kPorts)) +
                "'");
        if (m_rng.percent(30))
            segment("LOC+8+" + std::string(m_rng.pick(kPorts)) + "'");
        segment("LOC+" + std::string(m_rng.percent(80) ? "11" : "88") + "+" + std::string(m_rng.pick(kPorts)) + "'");
        if (m_rng.percent(5))
            segment("LOC+170+" + std::string(m_rng.pick(kPorts)) + "'");
        segment("CPI+14+" + std::string(m_rng.percent(70) ? "P" : "C") + "'");
        for (int party = 0; party < 3; ++party) {
            // party * 2 + below(2) picks one qualifier from each pair in turn: CN or ST first, CZ
            // or SF second, N1 or NI last.
            const std::string_view qualifier = kPartyQualifiers[static_cast<std::size_t>(party * 2) + m_rng.below(2)];
            segment("NAD+" + std::string(qualifier) + "+" + number(m_rng.between(10000000, 99999999)) +
                    number(m_rng.below(10)) + ":" + number(m_rng.between(1, 99)) + "+" + partyName() +
                    ":AV CORRIENTES " + number(m_rng.between(100, 9999)) + "'");
        }

        // The bill's own containers, declared before the goods lines that share them out.
        std::vector<std::string> containers;
        // Zero own containers are possible only when the message already holds some. This keeps
        // the consolidated pick below from drawing from an empty list.
        const std::uint32_t own = m_rng.percent(15) && !m_messageContainers.empty() ? 0 : m_rng.between(1, 3);
        for (std::uint32_t c = 0; c < own; ++c) {
            std::string container = containerNumber();
            segment("EQD+CN+" + container + "+" + std::string(m_rng.pick(kContainerTypes)) + ":102:5++2+" +
                    (m_rng.percent(95) ? "5" : "4") + "'");
            segment("MEA+WT+" + std::string(m_rng.percent(90) ? "G" : "AAD") + "+KGM:" +
                    quantity(m_rng.between(2000, 30000), 1, 40) + "'");
            segment("MEA+WT+T+KGM:" + quantity(m_rng.between(2100, 4800), 1, 40) + "'");
            const std::uint32_t seals = m_rng.between(1, 3);
            for (std::uint32_t s = 0; s < seals; ++s)
                segment("SEL+" + std::string(m_rng.percent(50) ? "SL" : "ML") + padded(m_rng.below(10000000), 7) +
                        "+CA'");
            // The number goes both to this bill's list and to the message's list, so later bills
            // of the message can share it.
            containers.push_back(container);
            m_messageContainers.push_back(std::move(container));
            ++m_containers;
        }
        // Consolidated cargo: a share in a container some earlier bill of the message declared.
        if (containers.empty() || m_rng.percent(10))
            containers.push_back(m_messageContainers[m_rng.below(static_cast<std::uint32_t>(
                m_messageContainers.size()))]);

        // One to five goods lines per bill. Line numbers in GID start at 1.
        const std::uint32_t lines = m_rng.between(1, 5);
        for (std::uint32_t line = 1; line <= lines; ++line) {
            const std::uint32_t packages = m_rng.between(1, 2000);
            segment("GID+" + number(line) + "+" + number(packages) + ":" + std::string(m_rng.pick(kPackageTypes)) +
                    "'");
            segment("FTX+AAA+++" + std::string(m_rng.pick(kGoods)) + "'");
            if (m_rng.percent(30))
                segment("FTX+AAA+++ AND " + std::string(m_rng.pick(kGoods)) + "'");
            segment("PCI+24+" + billNumber.substr(4) + "/" + number(line) + " MADE IN " +
                    std::string(m_rng.pick(kPorts)).substr(0, 2) + "'");
            segment("MEA+" + std::string(m_rng.percent(70) ? "AAE" : "AAY") + "+G+KGM:" +
                    quantity(m_rng.between(10, 28000), 3, 40) + "'");
            if (m_rng.percent(80))
                segment("MEA+VOL++MTQ:" + quantity(m_rng.between(1, 67), 3, 30) + "'");
            // Most headings are six plain digits. One in five gets a dotted, comma and dash form,
            // such as "1234.56,7890-12", so both styles reach the converter.
            std::string heading = padded(m_rng.between(100000, 999999), 6);
            if (m_rng.percent(20))
                heading = heading.substr(0, 4) + "." + heading.substr(4) + "," + padded(m_rng.between(1000, 9999), 4) +
                          "-" + padded(m_rng.below(100), 2);
            segment("CST++" + heading + ":122'");
            if (m_rng.percent(5))
                segment("DGS+IMD+" + std::string(m_rng.pick(kImo)) + "+" + number(m_rng.between(1000, 3500)) + "'");
            // Shares: every container of the bill takes a part of the packages; a 0 share means
            // "all the line's packages" to the converter, which some senders rely on.
            for (std::size_t c = 0; c < containers.size(); ++c) {
                // A zero share is drawn only when the bill has a single container. Otherwise every
                // share is between 1 and the line's package count.
                const bool all = containers.size() == 1 && m_rng.percent(20);
                const std::uint32_t share = all ? 0 : m_rng.between(1, packages);
                segment("SGP+" + containers[c] + "+" + number(share) + "'");
            }
            // Zero to two customs document references per goods line.
            const std::uint32_t documents = m_rng.below(3);
            for (std::uint32_t d = 0; d < documents; ++d)
                segment("RFF+EP:" + padded(m_rng.between(10, 99), 2) + "001EC" + padded(m_rng.below(10000000), 7) +
                        "X'");
            ++m_goodsLines;
        }
    }

    const Options& m_options;
    std::FILE* m_out;
    Rng m_rng;
    std::string m_buffer;
    std::string m_interchangeRef;
    std::string m_messageRef;
    std::vector<std::string> m_messageContainers;
    std::uint64_t m_written = 0;
    long m_segments = 0;
    long m_inMessage = 0;
    long m_messages = 0;
    long m_goodsLines = 0;
    long m_containers = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    // "-" writes to standard output. Any other value opens the path in binary mode so the line
    // endings are kept byte for byte.
    std::FILE* out = options.out == "-" ? stdout : std::fopen(options.out.c_str(), "wb");
    if (!out) {
        std::perror(("cuscar_gen: " + options.out).c_str());
        return 1;
    }
    Generator(options, out).run();
    // A file is closed and standard output is flushed. Either failure, including a late write
    // error, ends with status 1.
    if (out != stdout ? std::fclose(out) != 0 : std::fflush(out) != 0) {
        std::perror("cuscar_gen: close");
        return 1;
    }
    return 0;
}
