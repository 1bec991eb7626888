#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "system.h"

class TLayoutValue;
class TLayoutBinder;

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component belongs to its owner, which destroys it; nothing else does.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(std::string Name) { FName = std::move(Name); }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* FindComponent(std::string_view Name) const;

  // The class name a stored layout uses for it.
  virtual std::string_view ClassName() const = 0;

  // Applies one stored property: false when the class has no property of that name; a value
  // of the wrong kind throws EPropertyValue. Binder resolves the names of handlers.
  virtual bool SetProperty(std::string_view Name, const TLayoutValue& Value, TLayoutBinder& Binder);
  // Puts the component inside Parent as a stored layout nests it; false when Parent cannot
  // hold it. A component that is not shown anywhere needs no parent.
  virtual bool SetParentComponent(TComponent& /*Parent*/) { return true; }
  // Called once a stored layout has set every property of this component and its children.
  virtual void Loaded() {}

  // While a stored layout is setting the properties: from the reader's start (or, for a
  // component made by a loading owner, from its making) until just before Loaded.
  bool Loading() const { return FLoading; }
  void SetLoading(bool Value) { FLoading = Value; }

 protected:
  // Destroys owned components, last created first; called early by classes whose own parts
  // must outlive them.
  void DestroyComponents();

 private:
  TComponent* FOwner;
  bool FLoading;
  std::string FName;
  std::vector<TComponent*> FComponents;
};

// An ordered list of lines. BeginUpdate/EndUpdate nest through a counter; only the outermost
// pair reaches the control that shows the list, which stops redrawing and then repaints once.
class TStrings {
 public:
  TStrings() = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;
  virtual ~TStrings() = default;

  virtual int Count() const = 0;
  // Throws EListError when Index is not a line.
  virtual UnicodeString Strings(int Index) const = 0;
  UnicodeString operator[](int Index) const { return Strings(Index); }

  virtual void Clear() = 0;
  // Appends one line and returns its index. A line of one unit goes straight into the room
  // the list has made for such lines, with no call into the list: a listing adds millions of
  // them, and a virtual call apiece would cost more than the rest of the listing.
  int Add(const UnicodeString& S) {
    if (S.size() == 1 && FRoomUsed < FRoomSize) [[likely]] {
      return AddToRoom(S[0]);
    }
    return AddLine(S);
  }

  // How many one-unit lines fit in the room now. A caller adding millions adds that many with
  // AddToRoom, in a loop with no call in it, where the room's place stays in registers, and
  // then one with Add, which makes the next room.
  int OneUnitRoom() const { return static_cast<int>(FRoomSize - FRoomUsed); }
  // What Add does with a line of the one unit Unit while OneUnitRoom() > 0.
  int AddToRoom(char16_t Unit) {
    const std::uint32_t at = FRoomUsed;
    FRoom[at] = Unit;
    FRoomUsed = at + 1;
    return FRoomFirst + static_cast<int>(at);
  }

  // Every line, each followed by CR LF.
  virtual UnicodeString Text() const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

 protected:
  // Called when the counter leaves 0 (true) and when it comes back to 0 (false).
  virtual void SetUpdateState(bool /*Updating*/) {}
  [[noreturn]] static void IndexError(int Index);

  // What Add does with a line that does not go into the room: the list's own append.
  virtual int AddLine(const UnicodeString& S) = 0;

  // Lets Add write one-unit lines into [Next, End) of the list's own storage, the first of them
  // getting index Index, until the room is full or closed. The list takes the lines written
  // (RoomLines) into its count before anything else reads or changes it.
  void OpenRoom(char16_t* Next, char16_t* End, int Index);
  // Ends the room and returns how many lines Add wrote into it.
  int CloseRoom();
  int RoomLines() const { return static_cast<int>(FRoomUsed); }

 private:
  int FUpdateCount = 0;
  char16_t* FRoom = nullptr;
  // Lines written, one unit each: a count of its own type, so no line's unit can alias it.
  std::uint32_t FRoomUsed = 0;
  std::uint32_t FRoomSize = 0;
  int FRoomFirst = 0;  // the index of the room's first line
};

// Lines kept in memory, one after another in one buffer, with runs of lines of equal length
// beside it: a listing adds millions of one-unit lines, and a string object apiece would be
// 32 bytes each and a destructor call each on Clear. The buffer's free end is the room Add
// writes one-unit lines into.
class TStringList final : public TStrings {
 public:
  int Count() const override { return FCount + RoomLines(); }
  UnicodeString Strings(int Index) const override;
  // Keeps the buffer for the next lines.
  void Clear() override;

 protected:
  int AddLine(const UnicodeString& S) override;

 private:
  struct TRun {
    std::size_t FirstUnit;
    std::size_t Length;
    int FirstLine;  // the run goes on to the next run's first line, the last one to Count()
  };

  // Takes the lines written into the room into the count.
  void Settle();

  std::unique_ptr<char16_t[]> FUnits;
  std::size_t FCapacity = 0;
  std::size_t FSize = 0;  // units of the lines in FCount
  int FCount = 0;         // lines, less those in the room
  std::vector<TRun> FRuns;
};
