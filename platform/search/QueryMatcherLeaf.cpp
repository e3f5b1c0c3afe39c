// Deciding one comparison of a query for one entry: name patterns on the name bytes (ASCII without
// any platform object), sizes and dates on the record's numbers, other attributes on their value,
// and the rest on an item, always with the same result the predicate engine gives on the item.
#include "platform/search/QueryMatcherLeaf.h"

#include <sys/stat.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "platform/files/paths.h"
#include "platform/predicate/Errors.h"
#include "platform/predicate/Evaluate.h"
#include "platform/runtime/AutoreleasePool.h"
#include "platform/runtime/NSException.h"
#include "platform/search/ContentTypes.h"
#include "platform/search/NSMetadataItem.h"
#include "platform/text/CFString.h"

namespace zvk::search::matcher {

using zvk::predicate::as;
using zvk::predicate::PreparedComparison;

namespace {

bool isAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether a name's bytes are the UTF-8 of the string a path makes (no byte kept as an escape).
bool isWellFormedUTF8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  for (int32_t i = 0; i < length;) {
    if (data[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(data, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// The folded constant as bytes, when it is ASCII.
std::optional<std::string> asciiOf(const std::u16string& text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (char16_t c : text) {
    if (c >= 0x80) return std::nullopt;
    bytes.push_back(static_cast<char>(c));
  }
  return bytes;
}

// A key path that names one catalogue attribute of the evaluated object (kMDItemTextContent aside:
// an item reads it from the file's content, not from the record).
std::optional<Attribute> attributeKeyOf(NSExpression* expression) {
  if (expression->expressionType() != NSKeyPathExpressionType || expression->_hasVariableKey() ||
      expression->_keyPathBase())
    return std::nullopt;
  std::optional<Attribute> attribute = attributeNamed(expression->keyPath());
  if (attribute == Attribute::TextContent) return std::nullopt;
  return attribute;
}

bool isOrderOrEquality(NSPredicateOperatorType type) {
  return type <= NSNotEqualToPredicateOperatorType;  // <, <=, >, >=, ==, !=
}

// The result of an ordering or equality operator from the three-way order of left and right.
bool holdsForOrder(NSPredicateOperatorType type, int order, bool equal) {
  switch (type) {
    case NSLessThanPredicateOperatorType: return order < 0;
    case NSLessThanOrEqualToPredicateOperatorType: return order <= 0;
    case NSGreaterThanPredicateOperatorType: return order > 0;
    case NSGreaterThanOrEqualToPredicateOperatorType: return order >= 0;
    case NSEqualToPredicateOperatorType: return equal;
    case NSNotEqualToPredicateOperatorType: return !equal;
    default: return false;
  }
}

// A LIKE pattern whose folded text is ASCII, compiled once for matching on ASCII bytes exactly as
// LikePattern matches characters: a backslash makes the next byte literal, ? is one byte, * any run.
constexpr int kAnyOne = 256, kAnyMany = 257;

std::vector<int> compileAsciiLike(std::string_view pattern) {
  std::vector<int> elements;
  for (size_t i = 0; i < pattern.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(pattern[i]);
    if (c == '\\') {
      if (i + 1 < pattern.size()) elements.push_back(static_cast<unsigned char>(pattern[++i]));
    } else if (c == '*') {
      if (elements.empty() || elements.back() != kAnyMany) elements.push_back(kAnyMany);
    } else {
      elements.push_back(c == '?' ? kAnyOne : c);
    }
  }
  return elements;
}

bool asciiLike(const std::vector<int>& elements, std::string_view text) {
  size_t t = 0, p = 0, starP = SIZE_MAX, starT = 0;
  while (t < text.size()) {
    int c = static_cast<unsigned char>(text[t]);
    if (p < elements.size() && elements[p] == kAnyMany) {
      starP = p++;
      starT = t;
      continue;
    }
    if (p < elements.size() && (elements[p] == kAnyOne || elements[p] == c)) {
      ++p;
      ++t;
      continue;
    }
    if (starP == SIZE_MAX) return false;
    p = starP + 1;
    t = ++starT;
  }
  while (p < elements.size() && elements[p] == kAnyMany) ++p;
  return p == elements.size();
}

// Attributes whose value the name and the listed type settle, without the entry's metadata.
bool settledByName(Attribute attribute, std::string_view name, std::optional<EntryType> type) {
  switch (attribute) {
    case Attribute::FSName:
    case Attribute::DisplayName:
    case Attribute::FSInvisible:
    case Attribute::FSIsExtensionHidden:
    case Attribute::FSLabel: return true;
    case Attribute::ContentType:
    case Attribute::ContentTypeTree:
    case Attribute::Kind:
      return type && contentTypeSettledByName(name, *type == EntryType::File ? EntryKind::File : EntryKind::Other);
    case Attribute::FSSize: return type && *type != EntryType::File && *type != EntryType::Symlink;
    case Attribute::FSNodeCount: return type && *type != EntryType::Directory;
    default: return false;
  }
}

std::uint32_t modeOfType(EntryType type) {
  switch (type) {
    case EntryType::File: return S_IFREG;
    case EntryType::Directory: return S_IFDIR;
    case EntryType::Symlink: return S_IFLNK;
    case EntryType::Other: return S_IFIFO;
  }
  return 0;
}

Timestamp dateOfRecord(const ItemRecord& record, Attribute attribute) {
  switch (attribute) {
    case Attribute::FSCreationDate:
    case Attribute::ContentCreationDate:
      // Without a recorded birth time the creation date is the last modification.
      return record.birth == Timestamp{} ? record.modification : record.birth;
    case Attribute::AttributeChangeDate: return record.change;
    default: return record.modification;
  }
}

bool isDateAttribute(Attribute attribute) {
  switch (attribute) {
    case Attribute::FSCreationDate:
    case Attribute::ContentCreationDate:
    case Attribute::FSContentChangeDate:
    case Attribute::ContentModificationDate:
    case Attribute::AttributeChangeDate: return true;
    default: return false;
  }
}

// The values ANYKEY stands for on an item: every string attribute and every string in an array one.
NSArray* stringValuesOf(NSMetadataItem* item) {
  static constexpr Attribute kStringAttributes[] = {
      Attribute::FSName,        Attribute::DisplayName,     Attribute::Path,
      Attribute::ContentType,   Attribute::ContentTypeTree, Attribute::Kind,
      Attribute::FinderComment, Attribute::WhereFroms,      Attribute::UserTags,
  };
  std::vector<NSObject*> strings;
  for (Attribute attribute : kStringAttributes) {
    NSObject* value = item->valueForAttribute(attributeKey(attribute));
    if (as<NSString>(value)) strings.push_back(value);
    if (auto* array = as<NSArray>(value))
      for (NSObject* element : array->objects())
        if (as<NSString>(element)) strings.push_back(element);
  }
  return NSArray::arrayWithVector(strings);
}

}  // namespace

NSMetadataItem* Subject::itemForRecord() {
  if (!item) item = adopt(new NSMetadataItem(*record));
  return item.get();
}

bool queryComparison(const NSComparisonPredicate* comparison, const PreparedComparison& prepared, NSObject* left,
                     NSObject* right, bool anyKey) {
  using namespace zvk::predicate;
  NSComparisonPredicateModifier modifier = comparison->comparisonPredicateModifier();
  if (anyKey && modifier == NSDirectPredicateModifier) modifier = NSAnyPredicateModifier;
  if (modifier == NSDirectPredicateModifier) {
    auto* array = as<NSArray>(left);
    if (array && !as<NSArray>(right)) {
      for (NSObject* element : array->objects())
        if (compareValues(prepared, element, right)) return true;
      return false;
    }
    return compareValues(prepared, left, right);
  }
  if (isNull(left)) return false;
  std::vector<NSObject*> elements;
  if (!(as<NSArray>(left) || as<NSSet>(left)) || !collectionElements(left, elements))
    raise<Error::AnyAllNotCollection>();
  bool all = modifier == NSAllPredicateModifier;
  for (NSObject* element : elements) {
    bool holds = compareValues(prepared, element, right);
    if (all && !holds) return false;
    if (!all && holds) return true;
  }
  return all;
}

Leaf Leaf::compile(NSPredicate* predicate) {
  Leaf leaf;
  auto* comparison = dynamic_cast<NSComparisonPredicate*>(predicate);
  if (!comparison) {
    if (predicate->isMemberOfClass(NSPredicate::classObject())) {
      leaf.value_ = predicate->_evaluate(nullptr, nullptr);
      return leaf;
    }
    leaf.kind_ = Kind::Item;
    leaf.predicate_ = retained(predicate);
    return leaf;
  }
  leaf.comparison_ = retained(comparison);
  leaf.operator_ = comparison->predicateOperatorType();
  NSExpression* left = comparison->leftExpression();
  NSExpression* right = comparison->rightExpression();
  bool constantOnly = left->expressionType() == NSConstantValueExpressionType &&
                      right->expressionType() == NSConstantValueExpressionType;
  {
    Ref<NSException> failure;
    {
      AutoreleasePool pool;
      try {
        leaf.prepared_ = &comparison->_prepared();
        if (constantOnly) leaf.value_ = comparison->_evaluate(nullptr, nullptr);
      } catch (NSException* exception) {
        failure = retained(exception);  // outlives the pool, which would free it while in flight
      }
    }
    if (failure) failure.autorelease()->raise();
  }
  if (constantOnly) return leaf;
  leaf.kind_ = Kind::Item;
  if (left->expressionType() == NSAnyKeyExpressionType) {
    leaf.anyKey_ = true;
    return leaf;
  }
  std::optional<Attribute> attribute;
  if ((attribute = attributeKeyOf(left)) && right->expressionType() == NSConstantValueExpressionType) {
    leaf.keyOnLeft_ = true;
    leaf.constant_ = retained(right->constantValue());
  } else if ((attribute = attributeKeyOf(right)) && left->expressionType() == NSConstantValueExpressionType) {
    leaf.keyOnLeft_ = false;
    leaf.constant_ = retained(left->constantValue());
  } else {
    return leaf;
  }
  leaf.attribute_ = *attribute;
  leaf.kind_ = Kind::Attribute;
  if (comparison->comparisonPredicateModifier() != NSDirectPredicateModifier) return leaf;
  NSObject* constant = leaf.constant_.get();
  const PreparedComparison& p = *leaf.prepared_;

  if ((*attribute == Attribute::FSName || *attribute == Attribute::DisplayName) && leaf.keyOnLeft_)
    leaf.prepareNameText(constant, p);
  else
    leaf.prepareRecordField(*attribute, constant, p);
  return leaf;
}

// A name compared as text: decided on the name's bytes, ASCII ones without making a string.
void Leaf::prepareNameText(NSObject* constant, const PreparedComparison& p) {
  bool textOperator = isOrderOrEquality(operator_) || operator_ == NSLikePredicateOperatorType ||
                      operator_ == NSBeginsWithPredicateOperatorType || operator_ == NSEndsWithPredicateOperatorType ||
                      operator_ == NSContainsPredicateOperatorType || operator_ == NSMatchesPredicateOperatorType ||
                      operator_ == NSInPredicateOperatorType;
  auto* array = as<NSArray>(constant);
  bool stringsOnly = array && std::all_of(array->objects().begin(), array->objects().end(),
                                          [](NSObject* element) { return as<NSString>(element) != nullptr; });
  bool textConstant = as<NSString>(constant) || (operator_ == NSInPredicateOperatorType && stringsOnly);
  if (!textOperator || !textConstant) return;
  kind_ = Kind::NameText;
  foldCase_ = (p.fold & kCFCompareCaseInsensitive) != 0;
  // Orderings compare with the platform's string comparison and MATCHES runs ICU: both take the
  // general path.
  bool fastOperator = operator_ == NSEqualToPredicateOperatorType || operator_ == NSNotEqualToPredicateOperatorType ||
                      operator_ == NSLikePredicateOperatorType || operator_ == NSBeginsWithPredicateOperatorType ||
                      operator_ == NSEndsWithPredicateOperatorType || operator_ == NSContainsPredicateOperatorType ||
                      operator_ == NSInPredicateOperatorType;
  if (!fastOperator) return;
  if (array) {
    inArray_ = true;
    for (NSObject* element : array->objects()) {
      std::u16string buffer;
      auto ascii = asciiOf(zvk::predicate::foldedText(static_cast<NSString*>(element)->characters(), p.fold, buffer));
      if (!ascii) return;
      asciiMembers_.push_back(std::move(*ascii));
    }
    asciiReady_ = true;
  } else if (auto ascii = asciiOf(p.foldedRight)) {
    asciiConstant_ = std::move(*ascii);
    if (operator_ == NSLikePredicateOperatorType) asciiLike_ = compileAsciiLike(asciiConstant_);
    asciiReady_ = true;
  }
}

// A size, owner or date against a constant: decided on the record's fields.
void Leaf::prepareRecordField(Attribute attribute, NSObject* constant, const PreparedComparison& p) {
  if (!isOrderOrEquality(operator_)) return;
  if ((attribute == Attribute::FSSize || attribute == Attribute::FSOwnerUserID ||
       attribute == Attribute::FSOwnerGroupID) &&
      as<NSNumber>(constant)) {
    auto* number = static_cast<NSNumber*>(constant);
    kind_ = Kind::Integer;
    constantIsFloat_ = number->isFloatType();
    if (constantIsFloat_) {
      floatConstant_ = number->doubleValue();
    } else {
      char code = number->objCType()[0];
      bool isUnsigned = code == 'Q' || code == 'L' || code == 'I' || code == 'S' || code == 'C';
      long long signedValue = isUnsigned ? 0 : number->longLongValue();
      integerConstantNegative_ = signedValue < 0;
      integerConstantMagnitude_ = isUnsigned        ? number->unsignedLongLongValue()
                                  : signedValue < 0 ? 0 - static_cast<std::uint64_t>(signedValue)
                                                    : static_cast<std::uint64_t>(signedValue);
    }
    // A folder has no size: the comparison meets nil, which never raises for these operators.
    nilResult_ = keyOnLeft_ ? zvk::predicate::compareValues(p, nullptr, constant)
                            : zvk::predicate::compareValues(p, constant, nullptr);
    return;
  }
  if (isDateAttribute(attribute) && as<NSDate>(constant)) {
    kind_ = Kind::Date;
    dateConstant_ = static_cast<NSDate*>(constant)->timeIntervalSinceReferenceDate();
    // An entry whose metadata cannot be read has no date.
    nilResult_ = keyOnLeft_ ? zvk::predicate::compareValues(p, nullptr, constant)
                            : zvk::predicate::compareValues(p, constant, nullptr);
  }
}

bool Leaf::decidedByName() const {
  switch (kind_) {
    case Kind::Constant:
    case Kind::NameText: return true;
    case Kind::Attribute: return settledByName(attribute_, {}, std::nullopt);
    default: return false;
  }
}

bool Leaf::usesObjects() const {
  switch (kind_) {
    case Kind::Attribute:
    case Kind::Item: return true;
    case Kind::NameText: return operator_ == NSMatchesPredicateOperatorType;
    default: return false;
  }
}

std::optional<bool> Leaf::decide(Subject& subject) const {
  switch (kind_) {
    case Kind::Constant: return value_;
    case Kind::NameText: return decideNameText(subject.name);
    case Kind::Integer: return decideInteger(subject);
    case Kind::Date:
      if (!subject.record) return std::nullopt;
      if (subject.record->metadataUnreadable) return nilResult_;
      return decideDate(*subject.record);
    case Kind::Attribute: return decideAttribute(subject);
    case Kind::Item:
      if (!subject.record) return std::nullopt;
      return decideItem(subject);
  }
  return std::nullopt;
}

bool Leaf::decideNameText(std::string_view name) const {
  if (asciiReady_ && isAscii(name)) {
    thread_local std::string buffer;
    std::string_view text = name;
    if (foldCase_) {
      buffer.assign(name);
      for (char& c : buffer)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      text = buffer;
    }
    const std::string& part = asciiConstant_;
    switch (operator_) {
      case NSEqualToPredicateOperatorType: return text == part;
      case NSNotEqualToPredicateOperatorType: return text != part;
      case NSLikePredicateOperatorType: return asciiLike(asciiLike_, text);
      // An empty operand never matches a substring operator.
      case NSBeginsWithPredicateOperatorType: return !part.empty() && text.starts_with(part);
      case NSEndsWithPredicateOperatorType: return !part.empty() && text.ends_with(part);
      case NSContainsPredicateOperatorType: return !part.empty() && text.find(part) != std::string_view::npos;
      case NSInPredicateOperatorType:
        if (inArray_) return std::find(asciiMembers_.begin(), asciiMembers_.end(), text) != asciiMembers_.end();
        return !text.empty() && part.find(text) != std::string::npos;
      default: break;
    }
  }
  // MATCHES on RE2 reads the name's bytes, when they are the string's own UTF-8 and folding marks
  // (which happens before matching) leaves them alone.
  if (operator_ == NSMatchesPredicateOperatorType && prepared_->regex) {
    bool marksFold = (prepared_->fold & kCFCompareDiacriticInsensitive) != 0;
    if (marksFold ? isAscii(name) : isWellFormedUTF8(name))
      if (std::optional<bool> verdict = prepared_->regex->matchesWholeUTF8(name)) return *verdict;
  }
  Ref<NSString> string = adopt(new NSString(zvk::paths::stringFromPathBytes(name)));
  return zvk::predicate::compareValues(*prepared_, string.get(), constant_.get());
}

std::optional<bool> Leaf::decideInteger(const Subject& subject) const {
  std::optional<EntryType> type = subject.record ? std::optional(subject.record->type) : subject.type;
  if (attribute_ == Attribute::FSSize && type && *type != EntryType::File && *type != EntryType::Symlink)
    return nilResult_;
  if (!subject.record) return std::nullopt;
  const ItemRecord& record = *subject.record;
  if (record.metadataUnreadable) return nilResult_;
  std::uint64_t value = attribute_ == Attribute::FSSize          ? record.size
                        : attribute_ == Attribute::FSOwnerUserID ? record.uid
                                                                 : record.gid;
  // Exact across types, as numbers compare: NaN is below every number.
  int order;
  if (!constantIsFloat_) {
    order = integerConstantNegative_            ? 1
            : value < integerConstantMagnitude_ ? -1
            : value > integerConstantMagnitude_ ? 1
                                                : 0;
  } else if (floatConstant_ != floatConstant_) {
    order = 1;
  } else {
    long double v = static_cast<long double>(value), c = floatConstant_;
    order = v < c ? -1 : v > c ? 1 : 0;
  }
  if (!keyOnLeft_) order = -order;
  return holdsForOrder(operator_, order, order == 0);
}

bool Leaf::decideDate(const ItemRecord& record) const {
  // The same seconds an item's date holds, computed the same way.
  Timestamp time = dateOfRecord(record, attribute_);
  double date = static_cast<double>(time.seconds) - NSTimeIntervalSince1970 + time.nanoseconds * 1e-9;
  double left = keyOnLeft_ ? date : dateConstant_, right = keyOnLeft_ ? dateConstant_ : date;
  // Dates order as their seconds do; two dates that are neither before nor after are the same.
  int order = left < right ? -1 : left > right ? 1 : 0;
  return holdsForOrder(operator_, order, left == right);
}

std::optional<bool> Leaf::decideAttribute(Subject& subject) const {
  if (subject.record) return compareWithConstant(attributeValue(*subject.record, attribute_));
  if (!settledByName(attribute_, subject.name, subject.type)) return std::nullopt;
  // A record holding only what the name and type say is enough for these attributes.
  ItemRecord named;
  named.leaf.assign(subject.name);
  named.type = subject.type.value_or(EntryType::Other);
  named.mode = modeOfType(named.type);
  return compareWithConstant(attributeValue(named, attribute_));
}

bool Leaf::compareWithConstant(NSObject* value) const {
  return keyOnLeft_ ? queryComparison(comparison_.get(), *prepared_, value, constant_.get())
                    : queryComparison(comparison_.get(), *prepared_, constant_.get(), value);
}

bool Leaf::decideItem(Subject& subject) const {
  NSMetadataItem* item = subject.itemForRecord();
  if (!comparison_) return predicate_->_evaluate(item, nullptr);
  NSObject* left = anyKey_ ? stringValuesOf(item) : comparison_->leftExpression()->_value(item, nullptr);
  NSObject* right = comparison_->rightExpression()->_value(item, nullptr);
  return queryComparison(comparison_.get(), *prepared_, left, right, anyKey_);
}

}  // namespace zvk::search::matcher
