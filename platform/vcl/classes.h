#pragma once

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
  // Appends one line and returns its index.
  virtual int Add(const UnicodeString& S) = 0;

  // Every line, each followed by CR LF.
  virtual UnicodeString Text() const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

 protected:
  // Called when the counter leaves 0 (true) and when it comes back to 0 (false).
  virtual void SetUpdateState(bool /*Updating*/) {}
  [[noreturn]] static void IndexError(int Index);

 private:
  int FUpdateCount = 0;
};

// Lines kept in memory, one after another in one text with where each ends beside it: a
// listing adds millions of one-unit lines, and a string object apiece would be 32 bytes each
// and a destructor call each on Clear.
class TStringList final : public TStrings {
 public:
  int Count() const override { return static_cast<int>(FEnds.size()); }
  UnicodeString Strings(int Index) const override;
  void Clear() override {
    FText.clear();
    FEnds.clear();
  }
  int Add(const UnicodeString& S) override;

 private:
  UnicodeString FText;
  std::vector<std::size_t> FEnds;
};
