<?php
// POST a question to the test tableName; it is in the test's list once this answers 200.
require __DIR__ . '/db.php';

serve(function (): void {
    requireMethod('POST');
    $q = fields('question', 'type', 'answers', 'correctAnswer', 'comparable', 'comparableTo',
                'score', 'tableName');
    if (!in_array($q['type'], ['wr', 'ch', 'co'], true)) {
        failure(400, 'type must be wr, ch or co');
    }
    $insert = database()->prepare(
        'INSERT INTO questions (table_name, question, type, score, answers, correct_answer,
                                comparable, comparable_to) VALUES (?, ?, ?, ?, ?, ?, ?, ?)');
    // One statement: stored whole or not at all.
    $insert->execute([$q['tableName'], $q['question'], $q['type'], $q['score'], $q['answers'],
                      $q['correctAnswer'], $q['comparable'], $q['comparableTo']]);
    reply(200, ['ok' => true]);
});
