# export-naturalearth.R: writes Natural Earth's 1:50 m countries and admin-1 states,
# as Debian's r-cran-rnaturalearthdata ships them (sp objects in an R data archive), to GeoJSON
# files that the base-map tool reads without R. Run once, by hand; the tool's README says how:
#
#   Rscript export-naturalearth.R <unpacked r-cran-rnaturalearthdata site-library> <output folder>
#
# Needs r-base-core and r-cran-sp. Written by hand rather than through a GIS library so that the
# only dependency is sp and the output is the same bytes on every run: coordinates with six
# decimals (about 0.1 m), features in the package's order, properties in a fixed order.
suppressMessages(library(sp))

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 2) {
  stop("usage: Rscript export-naturalearth.R <site-library with rnaturalearthdata> <output folder>")
}
lib <- args[[1]]
out <- args[[2]]
if (!dir.exists(file.path(lib, "rnaturalearthdata"))) {
  stop(paste("no rnaturalearthdata package under", lib))
}
dir.create(out, showWarnings = FALSE, recursive = TRUE)
# The coast is the edge of the countries' land; the separate coastline lines have no layer in
# the map's style, so they are not exported.
data(list = c("countries50", "states50"), package = "rnaturalearthdata", lib.loc = lib)

json_string <- function(x) {
  x <- gsub("\\\\", "\\\\\\\\", x)
  x <- gsub("\"", "\\\\\"", x)
  x <- gsub("[[:cntrl:]]", " ", x)
  paste0("\"", x, "\"")
}

json_value <- function(v) {
  if (length(v) == 0 || is.na(v)) return("null")
  if (is.factor(v)) v <- as.character(v)
  if (is.numeric(v)) return(format(v, scientific = FALSE, trim = TRUE, digits = 15))
  json_string(as.character(v))
}

properties <- function(df, i, keys) {
  keys <- keys[keys %in% names(df)]
  parts <- vapply(keys, function(k) paste0(json_string(k), ":", json_value(df[i, k])), "")
  paste0("{", paste(parts, collapse = ","), "}")
}

ring_text <- function(m) {
  paste0("[", paste0("[", sprintf("%.6f", m[, 1]), ",", sprintf("%.6f", m[, 2]), "]", collapse = ","), "]")
}

# sp keeps a feature's rings flat with a hole flag; GeoJSON wants each hole inside the polygon of
# the outer ring that contains it, so holes are matched to outer rings by a point-in-ring test.
polygons_text <- function(p) {
  rings <- p@Polygons
  outer <- which(!vapply(rings, function(r) r@hole, TRUE))
  holes <- which(vapply(rings, function(r) r@hole, TRUE))
  owner <- vapply(holes, function(h) {
    pt <- rings[[h]]@coords[1, ]
    for (o in outer) {
      c <- rings[[o]]@coords
      if (point.in.polygon(pt[1], pt[2], c[, 1], c[, 2]) > 0) return(o)
    }
    NA_integer_
  }, 1L)
  polys <- vapply(outer, function(o) {
    members <- c(o, holes[!is.na(owner) & owner == o])
    paste0("[", paste(vapply(members, function(k) ring_text(rings[[k]]@coords), ""), collapse = ","), "]")
  }, "")
  paste0("{\"type\":\"MultiPolygon\",\"coordinates\":[", paste(polys, collapse = ","), "]}")
}

write_collection <- function(obj, keys, file) {
  df <- obj@data
  shapes <- obj@polygons
  con <- file(file.path(out, file), open = "w", encoding = "UTF-8")
  writeLines("{\"type\":\"FeatureCollection\",\"features\":[", con)
  n <- length(shapes)
  for (i in seq_len(n)) {
    g <- polygons_text(shapes[[i]])
    line <- paste0("{\"type\":\"Feature\",\"properties\":", properties(df, i, keys), ",\"geometry\":", g, "}")
    writeLines(if (i < n) paste0(line, ",") else line, con)
  }
  writeLines("]}", con)
  close(con)
  cat(file, n, "features\n")
}

write_collection(countries50, c("name", "name_long", "admin", "adm0_a3", "sov_a3", "iso_a2", "iso_a3",
                                "type", "scalerank", "labelrank", "pop_est", "continent"),
                 "countries50.geojson")
# Natural Earth takes the admin-1 `type_en` column from GADM, whose terms are not public domain:
# it is left out, as Natural Earth itself advises.
write_collection(states50, c("name", "name_local", "admin", "sr_adm0_a3", "iso_3166_2", "labelrank", "scalerank"),
                 "states50.geojson")
