// TObject: the root of every class the library reflects, streams or registers by name.
#pragma once

#include <string>

namespace didu {

class TRttiType;
// A class reference: the run-time descriptor of a class (see TypeInfo.h).
using TClass = const TRttiType*;

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;

  // The descriptor of the object's dynamic class. Classes registered through the
  // reflection builders answer their registered descriptor; others get one made on first
  // use, named after the C++ class and descending from its C++ base classes' descriptors.
  TClass ClassType() const;
  std::string ClassName() const;
  bool InheritsFrom(TClass AClass) const;
};

}  // namespace didu
