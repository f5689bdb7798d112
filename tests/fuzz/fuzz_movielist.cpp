// The movie list reader on any bytes; what it reads must save and read back the same.
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"
#include "settings/MovieList.h"
#include "utf8text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryFile file(data, size);
  std::vector<MovieEntry> movies;
  if (!LoadMovieList(movies, file.path().c_str())) std::abort();
  for (const MovieEntry& m : movies) {
    if (m.path.IsEmpty() || m.state != MOVIE_UNTRIED) std::abort();
  }
  static const WorkFile workFile("saver.mflst");
  const std::wstring work = Utf8ToWide(workFile.path());
  if (!SaveMovieList(work.c_str(), movies)) std::abort();
  std::vector<MovieEntry> again;
  if (!LoadMovieList(again, work.c_str()) || again.size() != movies.size()) std::abort();
  for (std::size_t i = 0; i < movies.size(); ++i) {
    if (again[i].path != movies[i].path) std::abort();
  }
  return 0;
}
