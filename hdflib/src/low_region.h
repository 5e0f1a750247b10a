// Anonymous memory placed in the low 4 GiB of the address space, so that
// every address inside it fits the 32-bit Data of a block descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hdflib {

class LowRegion {
 public:
  LowRegion() = default;
  // Maps length (> 0) bytes; throws Failure(HDF_E_ADDRESS_SPACE) when no
  // room is left below 4 GiB.
  explicit LowRegion(std::size_t length);
  LowRegion(LowRegion&& other) noexcept;
  LowRegion& operator=(LowRegion&& other) noexcept;
  LowRegion(const LowRegion&) = delete;
  LowRegion& operator=(const LowRegion&) = delete;
  ~LowRegion();

  std::uint8_t* Data() const { return base_; }
  std::size_t Length() const { return length_; }
  // The address of Data() + offset as a 32-bit value.
  std::uint32_t Address(std::size_t offset) const;
  // Forbids writing from now on.
  void MakeReadOnly();
  // Gives back the memory beyond the first length bytes (length <= Length()).
  void ShrinkTo(std::size_t length);

 private:
  void Release() noexcept;

  std::uint8_t* base_ = nullptr;
  std::size_t length_ = 0;  // what was asked for
  std::size_t mapped_ = 0;  // what is mapped: length_, or more for huge pages
};

}  // namespace hdflib
