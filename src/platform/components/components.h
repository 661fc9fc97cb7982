// The component model: components owned by an owner that frees them.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TObject {
 public:
  virtual ~TObject() = default;
};

// A component belongs to its owner, which frees it (last created first).
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string Name;

 protected:
  // Frees the owned components now, last created first.
  void DestroyComponents();

 private:
  std::vector<std::unique_ptr<TComponent>> components_;
};
