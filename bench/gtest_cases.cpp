// GoogleTest's side of the comparison: GTEST_CASES_PART selects one thousand trivial TEST()s,
// spelled out by the preprocessor; ten parts make ten thousand. With GTEST_CASES_NINE it holds
// nine trivial tests instead, for the listing start-up.
#include <gtest/gtest.h>

#ifdef GTEST_CASES_NINE
TEST(Golden, one) {}
TEST(Golden, two) {}
TEST(Golden, three) {}
TEST(Golden, four) {}
TEST(Golden, five) {}
TEST(Golden, six) {}
TEST(Golden, seven) {}
TEST(Golden, eight) {}
TEST(Golden, nine) {}
#else
// clang-format off
#define BENCH_T1(p) TEST(Trivial, p) {}
#define BENCH_T10(p) \
  BENCH_T1(p##0) BENCH_T1(p##1) BENCH_T1(p##2) BENCH_T1(p##3) BENCH_T1(p##4) \
  BENCH_T1(p##5) BENCH_T1(p##6) BENCH_T1(p##7) BENCH_T1(p##8) BENCH_T1(p##9)
#define BENCH_T100(p) \
  BENCH_T10(p##0) BENCH_T10(p##1) BENCH_T10(p##2) BENCH_T10(p##3) BENCH_T10(p##4) \
  BENCH_T10(p##5) BENCH_T10(p##6) BENCH_T10(p##7) BENCH_T10(p##8) BENCH_T10(p##9)
#define BENCH_T1000(p) \
  BENCH_T100(p##0) BENCH_T100(p##1) BENCH_T100(p##2) BENCH_T100(p##3) BENCH_T100(p##4) \
  BENCH_T100(p##5) BENCH_T100(p##6) BENCH_T100(p##7) BENCH_T100(p##8) BENCH_T100(p##9)
// clang-format on
#define BENCH_PART(n) BENCH_T1000_(n)
#define BENCH_T1000_(n) BENCH_T1000(t##n##_)
BENCH_PART(GTEST_CASES_PART)
#endif
