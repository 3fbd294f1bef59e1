// THeatingCheck: the logic of the heating-check window, without widgets.
//
// A heating check rates a residential heating plant in points (0 = optimal,
// at most 100). The instrument records it as a measurement of type 15; its
// check is one row of table Hcheck keyed by the measurement's ID, built from
// the measured values on the first opening and edited afterwards. The points
// are computed anew before every post, and the protocol is two pages of
// print command lines.
//
// The scoring is a pure function (ScoreHeatingCheck) so that its table can be
// tested case by case; the class applies it to the row before each post.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDataSet;
class TLookuptableResult;
class TPrintProducer;
class TVDBTable;

inline constexpr const char* kHeatingCheckDatabaseName = "QLVDB";
inline constexpr const char* kHeatingCheckTableName = "Hcheck";
inline constexpr const char* kHeatingCheckIndexName = "PK";
// A measurement with fewer measured values is no complete check.
inline constexpr int32_t kHeatingCheckMinValues = 34;
inline constexpr int32_t kHeatingCheckAssessmentCount = 8;
// The drop-down lists never show more items than this.
inline constexpr int32_t kHeatingCheckMaxItems = 6;
// Lines of the recommendation the protocol has room for.
inline constexpr int32_t kHeatingCheckRecommendationLines = 4;
// The error box when no row can be built.
inline constexpr const char* kHeatingCheckBuildError = "Datenaufbau nicht m\xF6glich";

// One of the eight assessments: where its chosen option and its points are
// stored, the options it offers and what each is worth.
struct THeatingCheckAssessment {
    const char* OptionField;
    const char* PointsField;
    int32_t MaxOption;  // options 0 .. MaxOption
    std::array<int32_t, kHeatingCheckMaxItems> Points;
    // The check box that adds 2 points, or null; then the points are
    // limited to MaxPoints.
    const char* ExtraField;
    int32_t MaxPoints;
    // The drop-down list's items (CP1252), index 0 first; null past the last.
    std::array<const char*, kHeatingCheckMaxItems> Items;
};
extern const std::array<THeatingCheckAssessment, kHeatingCheckAssessmentCount>
    kHeatingCheckAssessments;

// Points of assessment Group (0-based) for an option, the option first
// clamped to the assessment's range; 0 for a group outside the table.
int32_t HeatingCheckPoints(int32_t Group, int32_t Option);

// What the points are computed from, and what they come to.
struct THeatingCheckScore {
    // In: the three losses in %, the chosen options, the two check boxes.
    double FlueGasLoss = 0;      // resqa
    double SurfaceLoss = 0;      // resof
    double VentilationLoss = 0;  // resvl
    std::array<int32_t, kHeatingCheckAssessmentCount> Options{};
    bool ControlTooHigh = false;      // zregelung
    bool ValvesUnfavourable = false;  // zheizventil
    // Out (Options come back clamped to their ranges).
    int32_t FlueGasPoints = 0;
    int32_t SurfacePoints = 0;
    int32_t VentilationPoints = 0;
    std::array<int32_t, kHeatingCheckAssessmentCount> Points{};
    int32_t Generation = 0;    // psumme1
    int32_t Distribution = 0;  // psumme2
    int32_t Transfer = 0;      // psumme3
    int32_t Total = 0;         // psumme
};
void ScoreHeatingCheck(THeatingCheckScore& Score);

// The owner's or operator's address as a measurement's "PlzOrt" gives it.
struct TPostalPlace {
    std::string Postcode;
    std::string Town;
};
TPostalPlace SplitPostalPlace(const std::string& PlzOrt);

// The protocol of the current row of Row (a table on Hcheck), two pages of
// print command lines (CP1252).
std::vector<std::string> HeatingCheckProtocol(TDataSet& Row);

class THeatingCheck {
public:
    explicit THeatingCheck(const std::string& DatabaseName = kHeatingCheckDatabaseName);
    ~THeatingCheck();
    THeatingCheck(const THeatingCheck&) = delete;
    THeatingCheck& operator=(const THeatingCheck&) = delete;

    TVDBTable& TableMain() { return *TableMain_; }

    // Opens Hcheck and finds the row of the current measurement, or builds
    // it from the measurement's values. False when there is no row and none
    // can be built (then nothing was stored). A row found takes the
    // building and heat-generator data into its empty fields
    // (building_data.h).
    bool Prepare(TDataSet& Measurement, TDataSet& Values);
    // Appends and posts the row of the current measurement from its values
    // (1 to 24, and the building data of building_data.h); false, with
    // nothing stored, for fewer than kHeatingCheckMinValues.
    bool BuildFromMeasurement(TDataSet& Measurement, TDataSet& Values);

    // The owner's (adr1) or the operator's (adr2) address from the chosen
    // row of the customer register, posted.
    void AdoptOwner(const TLookuptableResult& Chosen);
    void AdoptOperator(const TLookuptableResult& Chosen);

    // Posts an edit or insert in progress.
    void PostPending();
    // Posts what is pending, then hands the protocol to Output.
    void PrintReport(TPrintProducer& Output);
    // The window closes: what the user typed is kept, then the table closes.
    void Close();

private:
    // Opens Hcheck with the number formats its fields are shown with.
    void OpenTable();
    void TableMainBeforePost();
    // The building data of measurement Id into the found row's empty
    // fields, posted.
    void TakeOverBuildingData(TDataSet& Values, int32_t Id);

    std::unique_ptr<TVDBTable> TableMain_;
};
