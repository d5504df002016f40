// The RS-274X reader: turns the text of a Gerber file into levels of
// primitives in millimetres, with the file's apertures and macros.
#pragma once

#include <array>
#include <string>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "import/gerber/gerberMacro.h"
#include "import/gerber/gerberTypes.h"

class gerberParser {
  public:
    gerberParser() { reset(); }
    // Drops every level, aperture and macro and starts from the defaults.
    void reset();
    // Reads text (size bytes, no terminator needed). 1 when every command
    // was read (a file lacking only its end code gets a warning); 25 a
    // failing command or a file beyond the limits; 21 a text cut inside a
    // command or block; 16 a format or number out of range or not finite;
    // 27 a step-and-repeat or level count beyond its cap. A file to include
    // and an image rotation that is no quarter turn are passed over (see
    // skipped()). What was built before a failure stays.
    // Messages go to standard output. 26 when goesOn said stop.
    int parse(const char *text, uint32_t size);
    // Told the position in the text now and then while it is parsed; an
    // answer of false ends the parse. Empty: nobody follows it.
    std::function<bool(uint32_t position)> goesOn;
    const std::vector<std::unique_ptr<gerberLevel>> &levels() const { return levelList; }
    // The image parameters of the file: the place of its whole drawing.
    const gerberImage &image() const { return imageParams; }
    // Whether the text ended without M02 (or M00, M01).
    bool missingEndCode() const { return noEndCode; }
    // Where a parse that failed stopped: the line its failing command
    // began in, the command's first characters and what was wrong with it
    // (empty when the command was merely incomplete).
    struct stop {
        uint32_t line = 0;
        std::string command;
        std::string reason;
    };
    const stop &stoppedAt() const { return stopPlace; }
    // Whether any command was read before the parse ended: a file whose
    // first command already fails may be no Gerber file at all.
    bool readAnyCommand() const { return sawCommand; }
    // What the parse passed over that changes the drawing (a file to
    // include, an image rotation that is no quarter turn), for the user.
    const std::vector<std::string> &skipped() const { return skippedNotes; }
    // The primitives of a standard aperture, built on first use.
    static const gerberPrimitiveList &shapeOf(gerberAperture &aperture);

  private:
    bool fail(int code);
    // Writes "Line %d - Error: ..." and keeps the text for stoppedAt().
    void error(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Writes "Line %d - Warning: ..." and tells the user at the end.
    void skippedForUser(const char *what);
    bool atEnd() const { return position >= size; }
    void skipSpaces();
    bool readInteger(int64_t *value);
    bool readDecimal(double *value);
    bool readCoordinate(int integerDigits, int decimalDigits, double *value);
    bool readName(std::string *name);
    bool expect(char c);
    bool skipTo(char c, bool consume);
    double toMM(double v, int32_t units) const { return units == 0 ? v * 25.4 : v; }

    gerberLevel *level();  // the current level, made when there is none
    bool newLevel();
    void endOfCommand(gerberLevel &l);
    bool endOfCommandChecked(gerberLevel &l);
    void drawStep(gerberLevel &l);
    void arc(gerberLevel &l, double ex, double ey);
    void endOfPath(gerberLevel &l);
    void append(gerberLevel &l, int32_t kind, double x = 0, double y = 0);

    bool gCode();
    bool dCode();
    bool mCode();
    bool parameterBlock();
    bool parameter(char a, char b, char delimiter);
    bool apertureDefinition();
    bool apertureMacro(char delimiter);
    bool readCoordinateFormat();
    bool stepAndRepeat();
    bool imageParameter(char a, char b);

    const char *text = nullptr;
    uint32_t size = 0, position = 0, line = 1;
    gerberLevel *current = nullptr;
    bool trailingZeros = false;
    int xInteger = 6, xDecimal = 6, yInteger = 6, yDecimal = 6;
    int32_t units = 0;
    bool incremental = false;  // X and Y add to the last position (G91, FS I)
    gerberImage imageParams;
    std::array<std::unique_ptr<gerberAperture>, 1000> apertures;
    std::array<std::string, 1000> apertureTexts;  // each definition as written
    std::vector<std::unique_ptr<gerberMacro>> macros;
    bool levelParameter = false;
    std::vector<std::unique_ptr<gerberLevel>> levelList;
    bool pending = false;  // a command has begun and its "*" is still to come
    bool finished = false;
    bool noEndCode = false;
    bool sawCommand = false;
    uint64_t closedPrimitives = 0;  // of finished levels and macro apertures
    int code = 1;
    std::string lastError;  // of the command being read
    stop stopPlace;
    std::vector<std::string> skippedNotes;
};
