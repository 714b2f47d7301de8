-- The tables of the example scripts on MySQL or MariaDB (SQLite's are made by db.php itself).
-- Texts in utf8mb4, so that every character a teacher types is kept.
CREATE TABLE tests (
  id INT AUTO_INCREMENT PRIMARY KEY,
  table_name VARCHAR(255) NOT NULL UNIQUE,
  test_name TEXT NOT NULL,
  author TEXT NOT NULL,
  class TEXT NOT NULL,
  score_for_2 TEXT NOT NULL,
  score_for_3 TEXT NOT NULL,
  score_for_4 TEXT NOT NULL,
  score_for_5 TEXT NOT NULL
) DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_bin;

CREATE TABLE questions (
  id INT AUTO_INCREMENT PRIMARY KEY,
  table_name VARCHAR(255) NOT NULL,
  question TEXT NOT NULL,
  type VARCHAR(2) NOT NULL,
  score TEXT NOT NULL,
  answers TEXT NOT NULL,
  correct_answer TEXT NOT NULL,
  comparable TEXT NOT NULL,
  comparable_to TEXT NOT NULL,
  INDEX questions_by_table (table_name, id)
) DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_bin;

CREATE TABLE grades (
  id INT AUTO_INCREMENT PRIMARY KEY,
  student TEXT NOT NULL,
  class TEXT NOT NULL,
  test_name TEXT NOT NULL,
  grade TEXT NOT NULL
) DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_bin;
