// The link table: saved pointers between game objects are turned back into
// live pointers after a situation load. A saved pointer is a 32-bit key,
// unique within one save, that the writer hands out per object; while a
// situation loads, every object records its saved key against its new
// address, and in the link phase every holder of a saved key asks for the
// object recorded for it. Game objects and puppet objects have separate maps.
//
// Protocol of a linkable class:
//   - its serialiser calls SerializeObjectAddress (or SerializePuppetAddress)
//     with itself where its identity is stored;
//   - each pointer field goes through SerializePointer, which writes the key
//     of the object pointed at, or reads the saved key into a u32 kept beside
//     the field;
//   - its link operation replaces the field by FindNew<T> (or
//     FindNewPuppet<T>) of the saved key. Objects are recorded and looked up
//     with the same pointer type: each record keeps a tag of the class it was
//     recorded as, and a lookup as another class answers null with a log line
//     (a forged save cannot hand an object to a field of another class);
//   - its destructor calls Forget, so that an object freed before the link
//     phase (a record refused half-way) is never handed to a holder.
#pragma once

#include <type_traits>
#include <unordered_map>

#include "Core/krMemSTL.h"
#include "Core/krTypes.h"

class krStreamIO;

class cLinkTable {
 public:
  // The class an object was recorded as: one distinct address per type.
  typedef const void* TypeTag;
  template <class T>
  static TypeTag TagOf() {
    return &s_typeTag<std::remove_cv_t<T>>;
  }

  struct Entry {
    void* object = nullptr;
    TypeTag type = nullptr;
    // A number the owning layer gives the object's own class (an entity's
    // class id), so that a link checks it without reaching the object.
    u32 kind = 0;
  };
  typedef krHashMap<u32, Entry> AddressMap;

  cLinkTable();
  virtual ~cLinkTable();
  cLinkTable(const cLinkTable&) = delete;
  cLinkTable& operator=(const cLinkTable&) = delete;

  // Two fresh, empty maps (the old ones deleted).
  void Reset();
  // Deletes both maps; lookups then answer null.
  void Clear();
  bool HasMaps() const { return m_pObjectMap != nullptr; }

  // Saving (stream mode other than 1) writes the object's key; loading reads
  // the saved key and records it against the object and its class T (a key
  // recorded twice keeps the later object). False on a short transfer, or
  // when loading finds no maps or the key 0, which stands for null.
  template <class T>
  bool SerializeObjectAddress(krStreamIO* stream, T* object, u32 kind = 0) {
    return SerializeAddress(m_pObjectMap, stream, const_cast<std::remove_cv_t<T>*>(object), TagOf<T>(), kind);
  }
  template <class T>
  bool SerializePuppetAddress(krStreamIO* stream, T* object) {
    return SerializeAddress(m_pPuppetMap, stream, const_cast<std::remove_cv_t<T>*>(object), TagOf<T>(), 0);
  }

  // The object recorded for a saved key, or null: null for 0, for a key
  // nobody recorded, and (with a log line) for an object recorded as another
  // class than T.
  template <class T>
  T* FindNewAddress(u32 saved) const {
    return static_cast<T*>(Find(m_pObjectMap, saved, TagOf<T>(), "object"));
  }
  // The same, with the kind it was recorded with (0 when nothing is found).
  template <class T>
  T* FindNewAddress(u32 saved, u32* kind) const {
    return static_cast<T*>(Find(m_pObjectMap, saved, TagOf<T>(), "object", kind));
  }
  // The same lookup for a class named by its tag (a layer that keeps an
  // opaque owner learns its class from the layer that owns it).
  void* FindNewAddressOfClass(u32 saved, TypeTag type) const { return Find(m_pObjectMap, saved, type, "object"); }
  template <class T>
  T* FindPuppetAddress(u32 saved) const {
    return static_cast<T*>(Find(m_pPuppetMap, saved, TagOf<T>(), "puppet"));
  }
  template <class T>
  T* FindNewPuppetAddress(u32 saved) const {
    return FindPuppetAddress<T>(saved);
  }
  template <class T>
  T* FindNew(u32 saved) const {
    return FindNewAddress<T>(saved);
  }
  template <class T>
  T* FindNewPuppet(u32 saved) const {
    return FindPuppetAddress<T>(saved);
  }

  // A pointer field: saving writes the key of the object (0 for null) and
  // leaves it in *saved; loading reads the saved key into *saved. False on a
  // short transfer.
  bool SerializePointer(krStreamIO* stream, const void* object, u32* saved);

  // The key that stands for an object in a save: 0 for null, otherwise
  // handed out from a counter the first time the object is named and the
  // same for it afterwards. BeginSave forgets the keys of an earlier save;
  // EndSave frees them.
  u32 GetSaveKey(const void* object);
  // An object that is destroyed: every key recorded for it, in both maps,
  // names nothing from now on. Cheap when no load is under way (no maps).
  void Forget(const void* object);
  // The key of the process-wide table (g_pLinkTable) for an object: 0 for
  // null, and 0 when the program made no table.
  static u32 SaveKeyOf(const void* object);
  void BeginSave();
  void EndSave();

  u32 GetObjectCount() const { return m_pObjectMap ? static_cast<u32>(m_pObjectMap->size()) : 0; }
  u32 GetPuppetCount() const { return m_pPuppetMap ? static_cast<u32>(m_pPuppetMap->size()) : 0; }

 private:
  typedef krHashMap<const void*, u32> KeyMap;
  // The keys recorded for each object in one address map, so that Forget
  // costs the object's own keys, not a walk of the map.
  typedef std::unordered_multimap<const void*, u32> RecordedKeys;

  template <class T>
  static inline const char s_typeTag = 0;

  bool SerializeAddress(AddressMap* map, krStreamIO* stream, void* object, TypeTag type, u32 kind);
  static bool Record(AddressMap* map, RecordedKeys& recorded, krStreamIO* stream, void* object, TypeTag type, u32 kind);
  static void Forget(AddressMap* map, RecordedKeys& recorded, const void* object);
  static void* Find(const AddressMap* map, u32 saved, TypeTag type, const char* which, u32* kind = nullptr);
  bool WriteKey(krStreamIO* stream, const void* object, u32* key);

  AddressMap* m_pObjectMap = nullptr;
  AddressMap* m_pPuppetMap = nullptr;
  RecordedKeys m_objectKeys;
  RecordedKeys m_puppetKeys;
  KeyMap m_saveKeys;
  u32 m_nextKey = 1;
};

// The process-wide link table, made by the program's entry.
extern cLinkTable* g_pLinkTable;

// What the destructor of every linkable class calls.
inline void cForgetLinked(const void* object) {
  if (g_pLinkTable) g_pLinkTable->Forget(object);
}
