// The reference enumeration of the Quarn types: the table of members as text, read cell by cell.
#include "tests/search/quarn/quarn_reference.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <stdexcept>

// Type 31's first pass excludes k = i besides k = n, as its sister passes of types 25 and 33 do.
// clang-format off
const QuarnRowText kQuarnRowTexts[39] = {
    {0, "even", "odd=-n(5) <N", "=-i(32) <=i", "++", "++- A k<N k!=n", "+++ A k<N", "P16", '+'},
    {1, "even", "odd=-n(5) <N", "=i(32) <N j!=i", "+-", "+-+ A k<N leave:j>i", "+-- A k<N", "P16", '-'},
    {2, "odd", "=-n(160) <=n", "even <N", "++", "++- A k<N k!=j", "+++ A k<=j", "P16", '+'},
    {3, "odd", "=-n(160) <=n", "even <N", "+-", "+-- A k<=j", "", "P16", '-'},
    {4, "odd", "odd=-n(5) <=n", "odd <i", "++", "+++ B k<=j", "", "P15", '-'},
    {5, "odd", "odd=-n(5) <=n", "odd <N", "+-", "+-- B k<=j", "", "P16", '-'},
    {6, "even", "odd=n(5) <N", "=i(32) <i", "-+", "-+- A k<N", "", "P16", '+'},
    {7, "odd", "odd=-n(5) <=n", "odd <N", "++", "++- B k<N k!=n k!=i", "", "P15", '+'},
    {8, "even", "odd=n(5) <N", "=-i(32) <=i", "--", "--+ A k<N", "", "P16", '+'},
    {9, "odd", "=n(160) <n", "even <N", "-+", "-+- A k<N", "", "P16", '+'},
    {10, "odd", "odd=n(5) <n", "odd <N", "-+", "-+- B k<N k!=i", "", "P15", '+'},
    {11, "odd", "=n(160) <N", "even <N", "-+", "-++ A k<j", "", "P16", '+'},
    {12, "0mod4", "=10-n(20) <N", "odd <N", "++", "+++ q=32-j%32/160 k<N", "", "P16", '+'},
    {13, "0mod4", "=-n(20) <n", "odd <N", "++", "+++ q=32-j(64)/320 k<N", "+++ q=1024-j%1024/5120 k<N", "P16,P16",
     '+'},
    {14, "2mod4", "=-n(20) <n", "odd <N", "++", "+++ q=32-j%32/160 k<N", "", "P16", '+'},
    {15, "0mod4", "=10-n(20) <N", "odd <N", "++", "++- q=j%32/160 k<N", "", "P16", '+'},
    {16, "0mod4", "=-n(20) <n", "odd <N", "++", "++- q=j+32(64)/320 k<N", "++- q=j%1024/5120 k<N", "P16,P13", '+'},
    {17, "2mod4", "=-n(20) <n", "odd <N", "++", "++- q=j+32(64)/160 k<N", "", "P16", '+'},
    {18, "0mod4", "=10-n(20) <N", "odd <N", "+-", "+-+ q=j%32/160 k<N", "", "P16", '+'},
    {19, "0mod4", "=-n(20) <n", "odd <N", "+-", "+-+ q=j+32(64)/320 k<N", "+-+ q=j%1024/5120 k<N", "P16,P13", '+'},
    {20, "2mod4", "=-n(20) <n", "odd <N", "+-", "+-+ q=j+32(64)/160 k<N", "", "P16", '+'},
    {21, "even", "odd=-n(5) <N", "=-i(32) <=i", "++", "++- A k<N", "+++ A k<N", "P16", '+'},
    {22, "even", "odd=-n(5) <N", "=i(32) <N j!=i", "+-", "+-+ A k<N leave:j>i", "+-- A k<j", "P16", '+'},
    {23, "odd", "=-n(160) <=n", "even <N", "++", "++- A k<N k!=j", "+++ A k<N k<=j", "P16", '+'},
    {24, "odd", "=-n(160) <=n", "even <N", "+-", "+-- A k<N k<=j", "", "P16", '+'},
    {25, "odd", "odd=-n(5) <=n", "odd <N", "++", "++- B k<N k!=n k!=i leave:i=n", "+++ B k<N k<=j", "P16", '+'},
    {26, "odd", "odd=-n(5) <=n", "odd <N", "+-", "+-- B k<N k<=j", "", "P16", '+'},
    {27, "even", "odd=n(5) <N", "=i(32) <i", "-+", "-+- A k<N", "", "P16", '+'},
    {28, "odd", "=n(160) <N", "even <N", "-+", "-++ A k<N k<=j leave:i>=n", "-+- A k<N k!=j", "P16", '+'},
    {29, "even", "odd=n(5) <N", "=-i(32) <=i", "--", "--+ A k<N", "", "P16", '+'},
    {30, "odd", "odd=n(5) <n", "odd <N j!=i", "-+", "-+- B k<N k!=n k!=j", "", "P15", '+'},
    {31, "even", "even=-n(5) <=n", "odd <N", "++", "++- A k<N k!=n k!=i", "+++ A k<N", "P18", '+'},
    {32, "odd", "odd=-n(5) <=n", "odd <N", "++", "++- A k<N", "+++ A k<N k!=n k!=i", "P18", '+'},
    {33, "even", "even=-n(5) <=n", "odd <N", "+-", "+-- A k<N k!=n k!=i", "+-+ A k<N", "P18", '+'},
    {34, "odd", "=-n(160) <=n", "even <N", "+-", "+-- A k<N k<=j", "", "P18", '+'},
    {35, "even", "even=n(5) <N i!=n", "odd <N", "-+", "-+- A k<N k!=n", "-++ A k<N k!=i", "P18", '+'},
    {36, "odd", "odd=n(5) <N i!=n", "odd <N j!=i", "-+", "-+- A k<N k!=n", "-++ A k<N", "P18", '+'},
    {37, "even", "even=n(5) <N i!=n", "odd <N", "--", "--+ A k<N k!=i", "", "P18", '+'},
    {38, "odd", "odd=n(5) <N i!=n", "odd <N j!=n", "--", "--+ A k<N", "", "P18", '+'},
};
// clang-format on

namespace {

std::vector<std::string> Words(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Whole words are compared, so "<N" is not found in "<=n", nor "k<j" in "k<=j".
bool Has(const std::vector<std::string>& words, const char* word) {
    for (const std::string& w : words)
        if (w == word) return true;
    return false;
}

// The % operator keeps the sign of the dividend: -133 % 5 is -3, which becomes 2 here. The
// sequences and classes below rely on a result in [0, m) for negative arguments.
int64_t PosMod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

int Sign(char c) { return c == '+' ? 1 : -1; }

// These are the primes up to 281 that leave 1 modulo 5; modulo other primes each residue is a
// fifth power and a test would reject nothing. The descending order matters, since a prime limit
// keeps the front of the list.
const std::vector<int64_t> kP15 = {281, 271, 251, 241, 211, 191, 181, 151, 131, 101, 71, 61, 41, 31, 11};

// P13 drops 281 and 271 and so starts at 251. P16 puts 311 in front, and P18 then puts 401 and 331
// before that, which keeps the list descending. Any other name yields the 15 primes.
std::vector<int64_t> List(const std::string& name) {
    std::vector<int64_t> list = kP15;
    if (name == "P13") return std::vector<int64_t>(kP15.begin() + 2, kP15.end());
    if (name == "P16" || name == "P18") list.insert(list.begin(), 311);
    if (name == "P18") list.insert(list.begin(), {401, 331});
    return list;
}

// The least positive x with the parity (0 even, 1 odd, -1 any) and x ≡ a (mod m).
int64_t LeastPositive(int64_t a, int64_t m, int parity) {
    // The count starts at 1, so a multiple of m gives m and not 0. For n = 133, a = -133 modulo 5
    // with odd parity passes over 2 and returns 7. With an even m the parity must agree with a or
    // the loop never ends; callers using modulus 20 therefore pass -1.
    for (int64_t x = 1;; ++x)
        if (PosMod(x - a, m) == 0 && (parity < 0 || x % 2 == parity)) return x;
}

// One pass of a row, read once from its cell.
struct PassRule {
    int si = 1, sj = 1, sk = 1;
    std::string kClass, qRule;
    // Both numbers matter only to classes given by a q rule; the root classes A and B leave step
    // at 0 and must not divide by it.
    int64_t qModulus = 64, step = 0;
    bool belowN = false, upToJ = false, belowJ = false, skipN = false, skipI = false, skipJ = false;
    std::string leave;
};

// The cell holds the three signs, then the class of k, then conditions in any order. An empty cell
// throws at the first word, so callers check for a missing second pass beforehand.
PassRule ReadPass(const char* text) {
    PassRule pass;
    std::vector<std::string> w = Words(text);
    const std::string& signs = w.at(0);
    pass.si = Sign(signs[0]), pass.sj = Sign(signs[1]), pass.sk = Sign(signs[2]);
    pass.kClass = w.at(1);
    if (pass.kClass != "A" && pass.kClass != "B") {
        // The text after the slash is the distance between members: "q=32-j%32/160" splits into
        // the rule "q=32-j%32" and step 160.
        size_t slash = pass.kClass.find('/');
        pass.qRule = pass.kClass.substr(0, slash);
        pass.step = std::atoll(pass.kClass.c_str() + slash + 1);
        if (pass.qRule.find("1024") != std::string::npos) pass.qModulus = 1024;
    }
    pass.belowN = Has(w, "k<N"), pass.upToJ = Has(w, "k<=j"), pass.belowJ = Has(w, "k<j");
    pass.skipN = Has(w, "k!=n"), pass.skipI = Has(w, "k!=i"), pass.skipJ = Has(w, "k!=j");
    // The six characters of "leave:" are cut off. Without such a word the string stays empty and
    // matches no case in Leaves.
    for (const std::string& word : w)
        if (word.rfind("leave:", 0) == 0) pass.leave = word.substr(6);
    return pass;
}

// The least k of a class of types 12 to 20: the least positive multiple of 5 that is ≡ q modulo 64 or
// 1024, with q given by the rule from j.
int64_t FirstMultipleOfFive(const PassRule& pass, int64_t j) {
    const std::string& r = pass.qRule;
    int64_t q = 0;
    // In these types n and i are even, so their fifth powers vanish modulo 32, and q makes the
    // terms of j and k cancel: it is congruent to -j modulo 32 when both have the same sign, to j
    // when the signs differ. The forms are not interchangeable: for j = 33, "32-j%32" gives 31 but
    // "32-j(64)" gives 63.
    if (r == "q=32-j%32")
        q = 32 - j % 32;
    else if (r == "q=32-j(64)")
        q = PosMod(32 - j, 64);
    else if (r == "q=1024-j%1024")
        q = 1024 - j % 1024;
    else if (r == "q=j%32")
        q = j % 32;
    else if (r == "q=j+32(64)")
        q = PosMod(j + 32, 64);
    else if (r == "q=j%1024")
        q = j % 1024;
    else
        throw std::runtime_error("unknown class " + r);
    // The search ends because 5 has no factor in common with 64 or 1024. For j = 1, q = 31 and k0
    // = 95; for j = 3, q = 29 and the multiples of 5 are first met at 285, after 93, 157 and 221.
    // Members then follow from k0 by the pass's step, so the modulus used here decides where the
    // class starts.
    int64_t k0 = 1;
    while (PosMod(k0 - q, pass.qModulus) != 0 || k0 % 5 != 0) ++k0;
    return k0;
}

// N is the table limit and n the value being searched; they are unrelated bounds. A condition the
// pass does not name lets k through.
bool InBounds(const PassRule& pass, int64_t n, int64_t i, int64_t j, int64_t k, int64_t N) {
    if ((pass.belowN && !(k < N)) || (pass.upToJ && !(k <= j)) || (pass.belowJ && !(k < j))) return false;
    return !(pass.skipN && k == n) && !(pass.skipI && k == i) && !(pass.skipJ && k == j);
}

// Tells whether this j is the last one for the current i. It is asked after the first pass only.
bool Leaves(const PassRule& pass, int64_t n, int64_t i, int64_t j) {
    return (pass.leave == "j>i" && j > i) || (pass.leave == "i=n" && i == n) ||
           (pass.leave == "i>=n" && i >= n);
}

// Fifth-power residues and sums of two of them, by prime, from the definition.
struct PrimeSets {
    std::vector<bool> fifth, sumOfTwo;
};
const PrimeSets& Sets(int64_t p) {
    // The size 402 lets the primes up to 401 index the list directly; a larger one throws. The
    // list is never resized, so references handed out stay valid while other primes are filled in.
    static std::vector<PrimeSets> byPrime(402);
    PrimeSets& sets = byPrime.at(static_cast<size_t>(p));
    // An empty set marks a prime not used yet. The pair loop costs p² steps, so it runs once per
    // prime.
    if (sets.fifth.empty()) {
        sets.fifth.assign(static_cast<size_t>(p), false);
        sets.sumOfTwo.assign(static_cast<size_t>(p), false);
        // x = 0 makes 0 a fifth-power residue, so single fifth powers also count as sums of two.
        // Modulo 11 the residues are 0, 1, 10 and the sums 0, 1, 2, 9, 10.
        for (int64_t x = 0; x < p; ++x) sets.fifth[static_cast<size_t>(Mod(Fifth(x), p))] = true;
        for (int64_t a = 0; a < p; ++a)
            for (int64_t b = 0; b < p; ++b)
                if (sets.fifth[static_cast<size_t>(a)] && sets.fifth[static_cast<size_t>(b)])
                    sets.sumOfTwo[static_cast<size_t>((a + b) % p)] = true;
    }
    return sets;
}

// The rules of the partial-sum test: no sum of two fifth-power residues (11, 31, 61, and 41), a
// non-zero fifth-power residue (71, 101, and 41 in types 0 to 20).
bool PartialRejected(int type, Int128 s3) {
    for (int64_t p : {101, 71, 61, 41, 31, 11}) {
        const PrimeSets& sets = Sets(p);
        const size_t s = static_cast<size_t>(Mod(s3, p));
        const bool notSumOfTwo = !sets.sumOfTwo[s], nonZeroFifth = s != 0 && sets.fifth[s];
        bool rejected = false;
        if (p == 11 || p == 31 || p == 61) rejected = notSumOfTwo;
        // From type 21 on, 41 applies only the sum rule, while 71 and 101 keep theirs for all
        // types.
        if (p == 41) rejected = notSumOfTwo || (type <= 20 && nonZeroFifth);
        if (p == 71 || p == 101) rejected = nonZeroFifth;
        if (rejected) return true;
    }
    return false;
}

}  // namespace

Int128 Fifth(int64_t x) {
    // Widening comes before the first multiplication, because 10000^5 = 10^20 already exceeds 64
    // bits.
    Int128 v = x;
    return v * v * v * v * v;
}

int64_t Mod(Int128 value, int64_t m) {
    Int128 r = value % m;
    // Signed sums can be negative and the remainder follows their sign: -7 modulo 5 comes out as
    // -2 and is returned as 3.
    if (r < 0) r += m;
    return static_cast<int64_t>(r);
}

// Zero counts as a residue, so a sum divisible by p passes.
bool IsFifthPowerResidue(int64_t residue, int64_t p) {
    return Sets(p).fifth[static_cast<size_t>(PosMod(residue, p))];
}

std::vector<int64_t> ReferencePrimes(int type, int pass) {
    std::string primes = kQuarnRowTexts[type].primes;
    size_t comma = primes.find(',');
    // A single name serves both passes; a pair such as "P16,P13" gives the second pass its own
    // list.
    if (comma == std::string::npos) return List(primes);
    return List(pass == 1 ? primes.substr(0, comma) : primes.substr(comma + 1));
}

bool ReferencePassSigns(int type, int pass, int signs[3]) {
    const char* text = pass == 1 ? kQuarnRowTexts[type].pass1 : kQuarnRowTexts[type].pass2;
    // A type without that pass returns false and leaves signs untouched, so the caller must check
    // the result before reading them.
    if (!*text) return false;
    PassRule rule = ReadPass(text);
    signs[0] = rule.si, signs[1] = rule.sj, signs[2] = rule.sk;
    return true;
}

bool ReferenceGuard(int type, int64_t n) {
    const std::string rule = kQuarnRowTexts[type].n;
    // Excluding multiples of 5 here also guarantees that n % 160 is never 0, which the i sequences
    // below depend on.
    if (n % 5 == 0) return false;
    if (rule == "even") return n % 2 == 0;
    if (rule == "odd") return n % 2 == 1;
    if (rule == "0mod4") return n % 4 == 0;
    return n % 4 == 2;
}

// Lines come out ordered by i, then j, then pass, then k, and the tests compare them in that
// order. A primeLimit of 0 uses all primes of the pass, a positive one the first that many, a
// negative one none.
std::vector<std::string> ReferenceCandidates(int type, int64_t n, int64_t N, int primeLimit) {
    const QuarnRowText& row = kQuarnRowTexts[type];
    std::vector<std::string> lines;
    if (!ReferenceGuard(type, n)) return lines;

    std::vector<PassRule> passes = {ReadPass(row.pass1)};
    if (*row.pass2) passes.push_back(ReadPass(row.pass2));
    // The signs of i and j agree between the partial test and the passes of a row, so one
    // three-term sum serves both passes and only the sign of k changes.
    const int si = Sign(row.partial[0]), sj = Sign(row.partial[1]);

    std::vector<int64_t> fifth3125(static_cast<size_t>(N));
    for (int64_t k = 0; k < N; ++k) fifth3125[static_cast<size_t>(k)] = Mod(Fifth(k), 3125);
    std::vector<std::string> iw = Words(row.i), jw = Words(row.j);
    int64_t i = 0, iStep = 10;
    const std::string& is = iw.at(0);
    // Each start makes n ± i, taken with the row's sign, divisible by 5, so n^5 ± i^5 is divisible
    // by 25. For n = 133 the rule "=-n(160)" starts at 160 - 133 = 27. The step keeps both the
    // residue and the parity: 10 for modulus 5 with a fixed parity.
    if (is == "odd=-n(5)")
        i = LeastPositive(-n, 5, 1);
    else if (is == "odd=n(5)")
        i = LeastPositive(n, 5, 1);
    else if (is == "even=-n(5)")
        i = LeastPositive(-n, 5, 0);
    else if (is == "even=n(5)")
        i = LeastPositive(n, 5, 0);
    else if (is == "=-n(160)")
        i = 160 - n % 160, iStep = 160;
    else if (is == "=n(160)")
        i = n % 160, iStep = 160;
    else if (is == "=10-n(20)")
        i = LeastPositive(10 - n, 20, -1), iStep = 20;
    else if (is == "=-n(20)")
        i = LeastPositive(-n, 20, -1), iStep = 20;
    else
        throw std::runtime_error("unknown i sequence " + is);

    for (;; i += iStep) {
        if (Has(iw, "<N") && !(i < N)) break;
        if (Has(iw, "<=n") && !(i <= n)) break;
        if (Has(iw, "<n") && !(i < n)) break;
        // An excluded i is skipped, not a reason to stop as the bounds above are, since larger
        // values may still belong to the row.
        if (Has(iw, "i!=n") && i == n) continue;
        // These defaults are the plain "odd" sequence, which has no branch of its own. The two
        // sequences modulo 32 occur with odd i only, so i % 32 is not 0 and j is odd too.
        int64_t j = 1, jStep = 2;
        const std::string& js = jw.at(0);
        if (js == "=-i(32)")
            j = 32 - i % 32, jStep = 32;
        else if (js == "=i(32)")
            j = i % 32, jStep = 32;
        else if (js == "even")
            j = 2;
        for (;; j += jStep) {
            if (Has(jw, "<N") && !(j < N)) break;
            if (Has(jw, "<=i") && !(j <= i)) break;
            if (Has(jw, "<i") && !(j < i)) break;
            if (j % 5 == 0 || (Has(jw, "j!=i") && j == i) || (Has(jw, "j!=n") && j == n)) continue;
            const Int128 s3 = Fifth(n) + si * Fifth(i) + sj * Fifth(j);
            // A rejected j skips the leave check as well, so only a j that survives this test can
            // end the loop over j.
            if (PartialRejected(type, s3)) continue;
            bool leave = false;
            for (size_t p = 0; p < passes.size() && !leave; ++p) {
                const PassRule& pass = passes[p];
                std::vector<int64_t> primes = ReferencePrimes(type, static_cast<int>(p) + 1);
                // With no primes left each member of the class of k is written, which lets a test
                // compare the classes themselves.
                if (primeLimit < 0) primes.clear();
                if (primeLimit > 0 && static_cast<size_t>(primeLimit) < primes.size())
                    primes.resize(primeLimit);
                const bool rootClass = pass.kClass == "A" || pass.kClass == "B";
                const int64_t s3Mod3125 = Mod(s3, 3125);
                const int64_t k0 = rootClass ? 1 : FirstMultipleOfFive(pass, j);
                // Trying each k and testing membership, instead of stepping through the class,
                // keeps this independent of root tables and first-member formulas. It also caps k
                // below N for passes that name no such bound.
                for (int64_t k = 1; k < N; ++k) {
                    if (rootClass) {
                        // The four-term sum vanishes modulo 3125, and k is even (A) or the four numbers
                        // themselves sum to 0 modulo 32 (B).
                        if (PosMod(s3Mod3125 + pass.sk * fifth3125[static_cast<size_t>(k)], 3125) != 0)
                            continue;
                        // The previous test fixes k modulo 625, since j is no multiple of 5.
                        // Requiring an even k leaves one in 1250: a root of 2 gives 2, 1252 and so
                        // on, while an odd root r starts at r + 625. Class B's condition modulo 32
                        // leaves one in 20000.
                        if (pass.kClass == "A" && k % 2 != 0) continue;
                        if (pass.kClass == "B" &&
                            PosMod(n + pass.si * i + pass.sj * j + pass.sk * k, 32) != 0)
                            continue;
                    } else if (k < k0 || (k - k0) % pass.step != 0) {
                        continue;
                    }
                    // Bounds come after the class test, so an excluded k drops out without
                    // shifting the members after it.
                    if (!InBounds(pass, n, i, j, k, N)) continue;
                    const Int128 s4 = s3 + pass.sk * Fifth(k);
                    bool all = true;
                    for (int64_t prime : primes) all = all && IsFifthPowerResidue(Mod(s4, prime), prime);
                    if (!all) continue;
                    char line[128];
                    // The tests compare whole strings with the kernel's output cut before its
                    // signature, so widths and spaces count, including the trailing space of type
                    // 13. The sign of n is not printed because it is positive in all types.
                    std::snprintf(line, sizeof line, "Quarn%d: %8ld^5 %c %8ld^5 %c %8ld^5 %c %8ld^5%s", type,
                                  static_cast<long>(n), pass.si > 0 ? '+' : '-', static_cast<long>(i),
                                  pass.sj > 0 ? '+' : '-', static_cast<long>(j), pass.sk > 0 ? '+' : '-',
                                  static_cast<long>(k), type == 13 ? " " : "");
                    lines.push_back(line);
                }
                // Setting the flag inside the loop over passes also suppresses the second pass for
                // this j. In type 22 with i = 3, j = 3 equals i and 35 is a multiple of 5, so 67
                // is the first j that can run its first pass and then leave.
                if (p == 0 && Leaves(pass, n, i, j)) leave = true;
            }
            // Only the j values of this i end here; the next i starts its own sequence.
            if (leave) break;
        }
    }
    return lines;
}
