#include "platform/name_walk.h"

#include <utility>

namespace brimlow {

namespace {

using Kind = NameLook::Kind;
using Reason = OpenFailure::Reason;

// One part still to be found: a part of the DOS name, or a part of the
// text of a link met on the way, which belongs to the DOS part that the
// link stood at.
struct Step {
  std::string text;
  std::size_t part;  // the DOS part it belongs to
  bool fold;         // a DOS part: matched with the letters folded too
};

struct Candidate {
  std::string name;
  NameLook look;
};

// The entries of a directory that a step may stand for, in the order they
// are tried: the exact spelling, then (for a DOS part) the folded matches
// in byte order. The directory is listed only when the exact spelling
// does not do.
class Candidates {
 public:
  Candidates(HeldDirectory& directory, const Step& step)
      : directory_(directory), step_(step) {}

  // The next entry; false when there is none, or when a look failed
  // (`error` then tells it).
  bool next(Candidate& candidate, HostError& error) {
    error = HostError::None;
    if (!exactTried_) {
      exactTried_ = true;
      if (look(step_.text, candidate, error)) return true;
      if (error != HostError::None) return false;
    }
    if (!step_.fold) return false;
    if (!listed_) {
      listed_ = true;
      for (std::string& name : matchingDosEntries(step_.text, directory_.names())) {
        if (name != step_.text) folded_.push_back(std::move(name));
      }
    }
    while (at_ < folded_.size()) {
      if (look(folded_[at_++], candidate, error)) return true;
      if (error != HostError::None) return false;
    }
    return false;
  }

 private:
  // True when something stands at `name`.
  bool look(const std::string& name, Candidate& candidate, HostError& error) {
    candidate = Candidate{name, NameLook{}};
    error = directory_.lookAt(name, candidate.look);
    return error == HostError::None && candidate.look.kind != Kind::Nothing;
  }

  HeldDirectory& directory_;
  const Step& step_;
  bool exactTried_ = false;
  bool listed_ = false;
  std::vector<std::string> folded_;
  std::size_t at_ = 0;
};

OpenFailure because(Reason reason, std::string detail = {}) {
  return {reason, std::move(detail)};
}

}  // namespace

OpenFailure failureOf(ReplacementSteps& host, HostError error, Reason missing) {
  switch (error) {
    case HostError::Missing:
      return because(missing);
    case HostError::Refused:
      return because(Reason::Denied);
    case HostError::NoReader:
      return because(Reason::NoReader);
    case HostError::Locked:
      return because(Reason::HeldByAnotherRun);
    default:
      return because(Reason::Host, host.errorText());
  }
}

namespace {

class Walk {
 public:
  Walk(ReplacementSteps& host, std::string_view dosName, const DosParts& dos,
       const NameRule& rule)
      : host_(host), dosName_(dosName), dos_(dos), rule_(rule) {}

  WalkedName run(std::unique_ptr<HeldDirectory> start) {
    stand(std::move(start));
    // Kept last first: the next part is at the back.
    for (std::size_t i = dos_.parts.size(); i-- > 0;) {
      steps_.push_back({dos_.parts[i].text, i, true});
    }
    if (steps_.empty()) {
      // "" names nothing; "\" or "C:" a directory.
      return refused(because(dosName_.empty() ? Reason::NoFile : Reason::Directory));
    }
    while (!steps_.empty()) {
      Step step = std::move(steps_.back());
      steps_.pop_back();
      const bool last = steps_.empty();
      if (step.text == "." || step.text == "..") {
        if (step.text == ".." && !climb(step)) return std::move(result_);
        if (last) return refused(because(Reason::Directory));
        continue;
      }
      const Outcome outcome = last ? findLast(step) : findOnTheWay(step);
      if (outcome == Outcome::Done) return std::move(result_);
    }
    // A link at the last part that led to a directory ("/", "..").
    return refused(because(Reason::Directory));
  }

 private:
  enum class Outcome { Goes, Done };

  // The name up to and including the DOS part `part`.
  std::string way(std::size_t part) const {
    return std::string(dosName_.substr(0, dos_.parts[part].end));
  }

  void stand(std::unique_ptr<HeldDirectory> directory,
             std::optional<DirectoryLook> look = std::nullopt) {
    place_ = std::move(directory);
    placeLook_ = look;
  }

  // The directory the walk stands in, as it tells itself: asked once.
  bool placeLook(DirectoryLook& look) {
    if (!placeLook_) {
      DirectoryLook asked;
      if (place_->look(asked) != HostError::None) return false;
      placeLook_ = asked;
    }
    look = *placeLook_;
    return true;
  }

  // True when the running user may trust an entry of `owner` here; false
  // too when the directory cannot tell about itself (`failed` set).
  bool trusted(std::uint64_t owner, bool& failed) {
    failed = false;
    // Trusted wherever it is: the directory need not be asked.
    if (owner == host_.runningUser() || owner == 0) return true;
    DirectoryLook look;
    failed = !placeLook(look);
    return !failed && trustedOwner(host_, look, owner);
  }

  // A directory on the way that is missing is named up to its part.
  OpenFailure failureOf(HostError error, const Step& step) {
    OpenFailure why = brimlow::failureOf(host_, error, Reason::NoDirectory);
    if (error == HostError::Missing) why.detail = way(step.part);
    return why;
  }

  void refuse(OpenFailure why) {
    result_.directory.reset();
    result_.why = std::move(why);
  }

  WalkedName refused(OpenFailure why) {
    refuse(std::move(why));
    return std::move(result_);
  }

  Outcome fail(OpenFailure why) {
    refuse(std::move(why));
    return Outcome::Done;
  }

  void note(std::vector<OpenFailure>& notes) {
    for (OpenFailure& passed : notes) result_.passedOver.push_back(std::move(passed));
    notes.clear();
  }

  Outcome found(Candidate candidate, std::vector<OpenFailure>& notes) {
    note(notes);
    result_.directory = std::move(place_);
    result_.entry = std::move(candidate.name);
    result_.look = std::move(candidate.look);
    return Outcome::Done;
  }

  bool climb(const Step& step) {
    std::unique_ptr<HeldDirectory> parent;
    const HostError error = place_->openDirectory("..", parent);
    if (error != HostError::None) {
      refuse(failureOf(error, step));
      return false;
    }
    stand(std::move(parent));
    return true;
  }

  // Goes on along the link's text: its parts come next, found as spelled,
  // an absolute one from the root.
  Outcome follow(const Candidate& link, const Step& step) {
    if (++links_ > kMostLinks) return fail(because(Reason::TooManyLinks));
    const std::string& text = link.look.linkText;
    if (text.empty()) return fail(because(Reason::Host, host_.errorText()));
    if (text.front() == '/') {
      std::unique_ptr<HeldDirectory> root;
      const HostError error = host_.openDirectory("/", root);
      if (error != HostError::None) return fail(failureOf(error, step));
      stand(std::move(root));
    }
    // Its parts go on top of those still to come, the first of them last.
    for (std::size_t end = text.size(); end > 0;) {
      const std::size_t slash = text.rfind('/', end - 1);
      const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
      if (end > at) steps_.push_back({text.substr(at, end - at), step.part, false});
      if (slash == std::string::npos) break;
      end = slash;
    }
    return Outcome::Goes;
  }

  // A part before the last: a directory, or a link that leads to one.
  Outcome findOnTheWay(const Step& step) {
    Candidates candidates(*place_, step);
    Candidate candidate;
    HostError error = HostError::None;
    std::vector<OpenFailure> passed;
    bool notADirectory = false;
    while (candidates.next(candidate, error)) {
      bool failed = false;
      if (candidate.look.kind == Kind::Link) {
        if (!trusted(candidate.look.owner, failed)) {
          if (failed) return fail(because(Reason::Host, host_.errorText()));
          passed.push_back(because(Reason::PassedOver, way(step.part)));
          if (!result_.refusedAt) result_.refusedAt = candidate.look.identity;
          continue;
        }
        note(passed);
        result_.refusedAt.reset();
        return follow(candidate, step);
      }
      if (candidate.look.kind != Kind::Directory) {
        notADirectory = true;
        break;
      }
      std::unique_ptr<HeldDirectory> opened;
      const HostError held = place_->openDirectory(candidate.name, opened);
      if (held == HostError::Missing) continue;  // gone, or a link now
      if (held != HostError::None) return fail(failureOf(held, step));
      // The directory is judged as it was opened, where its place is
      // shared. One of the running user's or root's was theirs when it was
      // looked at, and in a shared place nobody else may have put another
      // there since; in any other place nothing is judged.
      std::optional<DirectoryLook> look;
      const bool ownersAnywhere =
          candidate.look.owner == host_.runningUser() || candidate.look.owner == 0;
      DirectoryLook here;
      if (!ownersAnywhere && !placeLook(here)) {
        return fail(because(Reason::Host, host_.errorText()));
      }
      if (!ownersAnywhere && here.shared) {
        DirectoryLook asked;
        if (opened->look(asked) != HostError::None) {
          return fail(because(Reason::Host, host_.errorText()));
        }
        look = asked;
        if (!trusted(asked.owner, failed)) {
          if (failed) return fail(because(Reason::Host, host_.errorText()));
          passed.push_back(because(Reason::PassedOver, way(step.part)));
          if (!result_.refusedAt) result_.refusedAt = candidate.look.identity;
          continue;
        }
      }
      note(passed);
      result_.refusedAt.reset();
      stand(std::move(opened), look);
      return Outcome::Goes;
    }
    if (error != HostError::None) return fail(failureOf(error, step));
    if (!passed.empty() && !notADirectory) {
      return fail(because(Reason::UntrustedOnTheWay, way(step.part)));
    }
    // Nothing, or a file, where a directory is needed.
    return fail(because(Reason::NoDirectory, way(step.part)));
  }

  // The last part, by what the name is to the run.
  Outcome findLast(const Step& step) {
    Candidates candidates(*place_, step);
    Candidate candidate;
    HostError error = HostError::None;
    std::vector<OpenFailure> passed;
    std::optional<Candidate> first;     // a written name's, when none is trusted
    std::optional<Candidate> fallback;  // the user file of no trusted owner
    std::size_t passedBeforeFallback = 0;
    OpenFailure refusal;  // when nothing else is left
    std::optional<FileIdentity> firstPassed;
    const auto passOver = [&](Reason note, OpenFailure why) {
      passed.push_back(because(note, way(step.part)));
      if (refusal.reason == Reason::None) refusal = std::move(why);
      if (!firstPassed) firstPassed = candidate.look.identity;
    };
    while (candidates.next(candidate, error)) {
      if (!first) first = candidate;
      bool failed = false;
      const bool ownerTrusted = trusted(candidate.look.owner, failed);
      if (failed) return fail(because(Reason::Host, host_.errorText()));
      switch (candidate.look.kind) {
        case Kind::Link:
          if (!ownerTrusted) {
            passOver(Reason::PassedOver,
                     because(Reason::UntrustedOnTheWay, way(step.part)));
            continue;
          }
          if (rule_.use == NameUse::Scratch) return found(std::move(candidate), passed);
          note(passed);
          return follow(candidate, step);
        case Kind::Directory:
          if (!ownerTrusted) {
            passOver(Reason::PassedOver,
                     because(Reason::UntrustedOnTheWay, way(step.part)));
            continue;
          }
          return found(std::move(candidate), passed);
        case Kind::Regular:
        case Kind::Device:
        case Kind::Nothing:
          break;
      }
      if (ownerTrusted) return found(std::move(candidate), passed);
      switch (rule_.use) {
        case NameUse::Records:
          if (!fallback) {
            fallback = candidate;
            passedBeforeFallback = passed.size();
          }
          passOver(Reason::PassedOverFile, {});
          continue;
        case NameUse::Companion:
          if (candidate.look.owner == rule_.companionOwner) {
            return found(std::move(candidate), passed);
          }
          passOver(Reason::PassedOverFile, because(Reason::AnotherUsersFile));
          continue;
        case NameUse::Steering:
          passOver(Reason::PassedOverFile, because(Reason::SharedUntrusted));
          continue;
        case NameUse::WrittenWhole:
        case NameUse::Scratch:
          passOver(Reason::PassedOverFile, {});
          continue;
      }
    }
    if (error != HostError::None) return fail(failureOf(error, step));
    if (fallback) {
      passed.resize(passedBeforeFallback);
      return found(std::move(*fallback), passed);
    }
    if (!first) {
      // Nothing at the name: a written name is made with its own spelling.
      passed.clear();
      return found({step.text, NameLook{}}, passed);
    }
    if (rule_.use == NameUse::WrittenWhole || rule_.use == NameUse::Scratch) {
      // The rules of the write refuse it as they always have.
      passed.clear();
      return found(std::move(*first), passed);
    }
    result_.refusedAt = firstPassed;
    return fail(std::move(refusal));
  }

  ReplacementSteps& host_;
  std::string_view dosName_;
  const DosParts& dos_;
  const NameRule& rule_;
  std::vector<Step> steps_;  // still to be found, the next one last
  std::unique_ptr<HeldDirectory> place_;
  std::optional<DirectoryLook> placeLook_;
  int links_ = 0;
  WalkedName result_;
};

}  // namespace

NameRule ruleOf(Input input, std::uint64_t companionOwner) {
  switch (input) {
    case Input::Records:
      return {NameUse::Records, 0};
    case Input::Steering:
      return {NameUse::Steering, 0};
    case Input::Companion:
      return {NameUse::Companion, companionOwner};
  }
  return {};
}

bool trustedOwner(ReplacementSteps& host, const DirectoryLook& holder,
                  std::uint64_t owner) {
  return !holder.shared || owner == host.runningUser() || owner == 0 ||
         owner == holder.owner;
}

WalkedName walkName(ReplacementSteps& host, std::string_view dosName,
                    const NameRule& rule, const DriveDirectory& drives) {
  const DosParts dos = splitDosName(dosName);
  std::string start = ".";
  if (dos.start == DosParts::Start::Root) start = "/";
  WalkedName refused;
  if (dos.start == DosParts::Start::Drive) {
    std::optional<std::string> directory;
    if (drives) directory = drives(dos.drive);
    if (!directory || directory->empty()) {
      refused.why = because(Reason::NoDrive, std::string(1, dos.drive));
      return refused;
    }
    start = std::move(*directory);
  }
  std::unique_ptr<HeldDirectory> directory;
  if (const HostError error = host.openDirectory(start, directory);
      error != HostError::None) {
    refused.why = failureOf(host, error, Reason::NoDirectory);
    if (error == HostError::Missing) refused.why.detail = dosName.substr(0, 2);
    return refused;
  }
  return Walk(host, dosName, dos, rule).run(std::move(directory));
}

OpenedInput openWalkedInput(ReplacementSteps& host, WalkedName& name,
                            const NameRule& rule) {
  OpenedInput opened;
  if (!name.directory) {
    opened.why = name.why;
    return opened;
  }
  switch (name.look.kind) {
    case Kind::Nothing:
      opened.why = because(Reason::NoFile);
      return opened;
    case Kind::Directory:
      opened.why = because(Reason::Directory);
      return opened;
    default:
      break;
  }
  HeldDirectory& directory = *name.directory;
  const HostError error = directory.openForReading(name.entry, opened.file);
  if (error != HostError::None) {
    opened.why = failureOf(host, error, Reason::NoFile);
    return opened;
  }
  // What was opened may not be what the name showed a moment before: it
  // is judged again, where its rule judges owners at all.
  const bool known = opened.file->facts(opened.facts);
  const std::uint64_t owner = opened.facts.owner;
  const bool judged = (rule.use == NameUse::Steering ||
                       (rule.use == NameUse::Companion && owner != rule.companionOwner)) &&
                      owner != host.runningUser() && owner != 0;
  DirectoryLook holder;
  if (!known || (judged && directory.look(holder) != HostError::None)) {
    opened.why = because(Reason::Host, host.errorText());
  } else if (opened.facts.kind == Kind::Directory) {
    opened.why = because(Reason::Directory);
  } else if (opened.facts.kind != Kind::Regular) {
    opened.why = because(Reason::NotRegular);
  } else if (judged && !trustedOwner(host, holder, opened.facts.owner)) {
    opened.why = because(rule.use == NameUse::Steering ? Reason::SharedUntrusted
                                                       : Reason::AnotherUsersFile);
  }
  if (opened.why.reason != Reason::None) {
    opened.file->abandon();
    opened.file.reset();
  }
  return opened;
}

std::optional<FileIdentity> identityReached(const WalkedName& name) {
  if (!name.directory) return name.refusedAt;
  if (name.look.kind == Kind::Nothing) return std::nullopt;
  return name.look.identity;
}

std::vector<KeptApartFile> keptApartFiles(ReplacementSteps& host,
                                          std::span<const std::string> others,
                                          const DriveDirectory& drives) {
  std::vector<KeptApartFile> kept;
  for (const std::string& other : others) {
    const WalkedName name = walkName(host, other, {NameUse::Records}, drives);
    if (const std::optional<FileIdentity> identity = identityReached(name)) {
      kept.push_back({*identity, other});
    }
  }
  return kept;
}

bool reachSameFile(ReplacementSteps& host, std::string_view dosName,
                   std::string_view otherDosName, const DriveDirectory& drives) {
  const std::optional<FileIdentity> one =
      identityReached(walkName(host, dosName, {NameUse::Records}, drives));
  if (!one) return false;
  const std::optional<FileIdentity> other =
      identityReached(walkName(host, otherDosName, {NameUse::Records}, drives));
  return other && *one == *other;
}

}  // namespace brimlow
