// Aperture macros: a body of primitives whose modifiers are arithmetic
// expressions over the parameters $1, $2 ... an aperture definition gives.
// Parsed once, evaluated once per aperture that names the macro.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/gerber/gerberTypes.h"

enum gerberExprKind : int32_t {
    GERBER_EXPR_ADD = 0,
    GERBER_EXPR_SUBTRACT = 1,
    GERBER_EXPR_MULTIPLY = 2,
    GERBER_EXPR_DIVIDE = 3,
    GERBER_EXPR_VARIABLE = 4,
    GERBER_EXPR_CONSTANT = 5,
};

// A node of an expression tree; operands are indices into the macro's node
// pool, -1 for none.
struct gerberExpr {
    int32_t kind = GERBER_EXPR_CONSTANT;
    int32_t left = -1, right = -1;
    double value = 0;  // constant, or the variable number
};

struct gerberMacroPrimitive {
    int32_t code = 0;                // 1, 2 (also 20), 4, 5, 6, 7, 21, 22; -1 variable definition
    std::vector<int32_t> modifiers;  // node indices, -1 an empty modifier (0)
    int32_t variable = 0;            // definitions only
};

class gerberMacro {
  public:
    explicit gerberMacro(std::string macroName) : name(std::move(macroName)) {}

    // Parses a body: 1; 0 an invalid body; 25 a body beyond the limits
    // against hostile files. The parser drops the macro in both cases and
    // goes on. Empty statements (a lone "*") are passed over.
    int parse(const char *body, uint32_t length, bool inch);
    // The shape for these parameters into *out (mm): 1; 25 a primitive
    // beyond the limits; 16 a division by zero or a value that is not finite.
    int evaluate(const std::vector<double> &parameters, gerberPrimitiveList *out);

    std::string name;

  private:
    bool skipBlanks();  // false at the end of the body
    bool readInteger(int64_t *value);
    bool parsePrimitive();
    int32_t expression(int depth);
    int32_t term(int depth);
    int32_t factor(int depth);
    int32_t node(int32_t kind, int32_t left, int32_t right, double value);
    double value(int32_t index, int depth);
    double modifier(const gerberMacroPrimitive &p, size_t i);

    std::vector<gerberMacroPrimitive> definitions;
    std::vector<gerberExpr> nodes;
    std::vector<double> variables;
    bool exposure = true;
    const char *text = nullptr;
    uint32_t size = 0, position = 0;
    bool inchUnits = false;
    int hardCode = 1;  // set when a limit is broken
};
