// arithmetic_test.cc - the 68000's multiplication, divisions and remainders of the AmigaOS layer,
// held to the compiler's own operators on a processor that has them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

extern "C" {
std::uint32_t __mulsi3(std::uint32_t a, std::uint32_t b);
std::uint32_t __udivsi3(std::uint32_t a, std::uint32_t b);
std::uint32_t __umodsi3(std::uint32_t a, std::uint32_t b);
std::int32_t __divsi3(std::int32_t a, std::int32_t b);
std::int32_t __modsi3(std::int32_t a, std::int32_t b);
}

namespace {

// Where the two ways of dividing part: 16-bit divisors and wider ones, the sign bits, and the
// largest values.
constexpr std::uint32_t EDGES[] = {
    0,          1,          2,          3,          9,          10,         16,
    0x7FFF,     0x8000,     0xFFFF,     0x10000,    0x10001,    0x12345678, 0x7FFFFFFF,
    0x80000000, 0x80000001, 0xFFFF0000, 0xFFFFFFFE, 0xFFFFFFFF,
};

// Every operation on the pair, against the operators.
void expect_as_operators(std::uint32_t a, std::uint32_t b) {
    EXPECT_EQ(__mulsi3(a, b), a * b) << a << " * " << b;
    if (b == 0)
        return;
    EXPECT_EQ(__udivsi3(a, b), a / b) << a << " / " << b;
    EXPECT_EQ(__umodsi3(a, b), a % b) << a << " % " << b;
    const auto x = static_cast<std::int32_t>(a);
    const auto y = static_cast<std::int32_t>(b);
    if (x == INT32_MIN && y == -1)
        return;  // the one quotient that does not fit
    EXPECT_EQ(__divsi3(x, y), x / y) << x << " / " << y;
    EXPECT_EQ(__modsi3(x, y), x % y) << x << " % " << y;
}

TEST(AmigaArithmetic, EdgesAsTheOperators) {
    for (std::uint32_t a : EDGES) {
        for (std::uint32_t b : EDGES)
            expect_as_operators(a, b);
    }
}

TEST(AmigaArithmetic, ManyPairsAsTheOperators) {
    std::mt19937 random(24);
    for (int i = 0; i < 20000 && !HasFailure(); ++i) {
        const std::uint32_t a = random();
        // Divisors of every width, so that both ways of dividing are taken often.
        const std::uint32_t b = random() >> (random() % 32);
        expect_as_operators(a, b);
    }
}

// A division by zero gives all ones and the dividend, where the 68000's own would trap.
TEST(AmigaArithmetic, ByZeroNoTrap) {
    EXPECT_EQ(__udivsi3(1234, 0), 0xFFFFFFFFu);
    EXPECT_EQ(__umodsi3(1234, 0), 1234u);
}

}  // namespace
